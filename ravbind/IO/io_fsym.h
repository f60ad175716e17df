// IOFSymbol: the symbol address file (.fsy) that fsymbol asks for, an assembly
// source with one export directive and one equate per global symbol of the named
// sections, so that a program linked apart can refer to those addresses.  The
// families differ only in the four values of the virtual operations.
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "CM/cm_string.h"

struct OBSymbol;
class OBLinkModel;
class OBSection;

class IOFSymbol {
public:
    explicit IOFSymbol(OBLinkModel& model) : m_model(model) {}
    virtual CMString setSymbolAddressString(const OBSymbol* symbol) = 0;
    virtual const char* getExportDirective() = 0;
    virtual uint32_t getMaxLineLength() = 0;
    virtual uint32_t getMaxNameLength() = 0;

    // Writes the whole file, named after the first output file with "fsy"; 0 or -1.
    int outputFsymbolFile(const CMList& sectionNames);

    struct SectionRecord {
        CMString m_name;
        CMList m_symbols;  // OBSymbol*, sorted by address
    };

protected:
    ~IOFSymbol() {}
    static CMString nameOf(const OBSymbol* symbol);

private:
    int setOutputFsymList(const CMList& sectionNames, CMList& records, bool& some);
    bool collectSectionSymbols(CMList& symbols, const OBSection& section);
    int writeHeader(CMString& text, const CMList& records);
    void writeSections(CMString& text, const CMList& records);
    void writeSymbols(CMString& text, const CMList& symbols);
    OBLinkModel& m_model;
};

class IOFSymbolKX : public IOFSymbol {
public:
    using IOFSymbol::IOFSymbol;
    CMString setSymbolAddressString(const OBSymbol* symbol) override;
    const char* getExportDirective() override { return " .export "; }
    uint32_t getMaxLineLength() override { return 8192; }
    uint32_t getMaxNameLength() override { return 8175; }
};

class IOFSymbolVN : public IOFSymbolKX {
public:
    using IOFSymbolKX::IOFSymbolKX;
    CMString setSymbolAddressString(const OBSymbol* symbol) override;
};

class IOFSymbolWZ : public IOFSymbol {
public:
    using IOFSymbol::IOFSymbol;
    CMString setSymbolAddressString(const OBSymbol* symbol) override;
    const char* getExportDirective() override { return " .glb "; }
    uint32_t getMaxLineLength() override { return 8190; }
    uint32_t getMaxNameLength() override { return 8174; }
};
