// The link model of one job, which the main frame owns: the ELF header of the link,
// the section-name table, the modules, the program and debug sections with their
// pieces, and the symbol list.  The relocation lists sit beside it in the frame.
// CMProcessEngine runs the processes beside a link (conversion, librarian, strip,
// merge); a stage or a form that is missing ends the run with 3420 naming it, so
// that no run reports success without its output.
#pragma once
#include <cstdint>
#include <memory>

#include "OB/ob_head.h"
#include "OB/ob_modul.h"
#include "OB/ob_obfil.h"
#include "OB/ob_reloc.h"
#include "OB/ob_sect.h"
#include "OB/ob_str.h"
#include "OB/ob_symbl.h"

class CMMainFrame;
class OBMapManageBinary;
struct OBMapOptimizerRecords;

class OBLinkModel {
public:
    OBLinkModel();
    virtual ~OBLinkModel();
    OBLinkModel(const OBLinkModel&) = delete;
    OBLinkModel& operator=(const OBLinkModel&) = delete;
    virtual bool hasSymbolList() const { return true; }
    // Whether the symbol list holds a global symbol of that name.
    virtual bool findSymbol(const char* name) const;
    // Whether the inputs defined a symbol of the entry-point type.
    virtual bool hasEntryPointSymbol() const { return m_symbols.m_entrySymbol != nullptr; }
    // Whether an input object file carries inter-module optimization information.
    virtual bool hasIopObjectFile() const { return m_objectFiles.getCount() != 0; }
    // Whether debugging information was loaded.
    virtual bool hasDebugInformation() const { return m_debugPieces.getCount() != 0; }
    virtual uint32_t getModuleCount() const { return m_modules.getCount(); }
    virtual void clear();

    OBElfHeader m_elfHeader;
    OBString m_sectionNames;
    OBModuleList m_modules;
    OBSectionSubList m_pieces;
    OBSectionSubList m_debugPieces;
    OBSectionList m_sections;
    OBSectionList m_debugSections;
    OBSymbolList m_symbols;
    OBObjectFileList m_objectFiles;
    // Set when the binary map of the link cannot describe its WZ base symbols: the
    // map is written in its disabled form.
    bool m_binaryMapDisabled = false;
    // The binary map of the link job: placement records its division points in it
    // and asks it about the previous link's map, which it reads once per job; the
    // map step writes it.
    OBMapManageBinary& binaryMap();
    // What the optimizer recorded of each symbol, in the linkage list's terms:
    // the optimizer keeps it here when its own records go, for the list written
    // after the output (none when no list is asked for).
    OBMapOptimizerRecords& optimizerRecords();
    const OBMapOptimizerRecords* keptOptimizerRecords() const { return m_optimizerRecords.get(); }

private:
    std::unique_ptr<OBMapManageBinary> m_binaryMap;
    std::unique_ptr<OBMapOptimizerRecords> m_optimizerRecords;
};

// The processes beside a link: conversion, librarian, strip and merge.  Each
// returns 1 when it did its work and 0 when it failed (after its message).
class CMProcessEngine {
public:
    virtual ~CMProcessEngine() {}
    virtual int convert(CMMainFrame& frame, int code);
    virtual int library(CMMainFrame& frame, int code);
    virtual int strip(CMMainFrame& frame, int code);
    virtual int merge(CMMainFrame& frame, int code);
};

// Ends the run with 3420 naming a form the system does not offer.
void ob_formNotOffered(int process, const char* what);
