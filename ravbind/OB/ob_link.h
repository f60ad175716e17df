// What the main frame and the command checks need of the link model, the object
// loader, the link core and the outputs.  Those are built on top of this frame:
// until they exist, the link model is empty and the process engine ends each run with
// a message saying which stage is missing, so that the whole command path runs end to
// end and no run reports success without its output.
#pragma once
#include <cstdint>

class CMMainFrame;

// The ELF header of the link: the fields that the frame and the option checks read.
struct OBElfHeader {
    uint16_t m_machine = 0;
    uint32_t m_flags = 0;
    uint8_t m_dataEncoding = 0;
    uint32_t m_entry = 0;
    uint16_t m_entrySet = 0;  // 1 once an entry address was put into the header
};

// The link model the frame owns for one job.
class OBLinkModel {
public:
    virtual ~OBLinkModel() {}
    virtual bool hasSymbolList() const { return true; }
    // Whether the symbol list holds a symbol of that name.
    virtual bool findSymbol(const char*) const { return false; }
    // Whether the inputs defined a symbol of the entry-point type.
    virtual bool hasEntryPointSymbol() const { return false; }
    // Whether an input object file carries inter-module optimization information.
    virtual bool hasIopObjectFile() const { return false; }
    // Whether debugging information was loaded.
    virtual bool hasDebugInformation() const { return false; }
    virtual uint32_t getModuleCount() const { return 0; }
    virtual void clear() { m_elfHeader = OBElfHeader(); }
    OBElfHeader m_elfHeader;
};

// A relocation store of the link (program or debug sections).  With memory=low
// the frame replaces both by the paged form, whose records live in a work file.
class OBRelocationStore {
public:
    virtual ~OBRelocationStore() {}
    virtual bool isPaged() const { return false; }
    virtual void clear() {}
    // Deletes the store's work file, if it has one (the abort path calls it, since
    // the run then ends without destroying its tables).
    virtual void removeWorkFile() {}
};

class OBPagedRelocationStore : public OBRelocationStore {
public:
    // Creates the work file in the temporary directory; 3310 when that fails.
    OBPagedRelocationStore();
    ~OBPagedRelocationStore() override;
    bool isPaged() const override { return true; }
    void removeWorkFile() override;
    const char* getFileName() const;

private:
    char* m_fileName = nullptr;
};

// The processes of the outputs, the loader and the link core.  Each returns 1 when
// it did its work and 0 when it failed (after its message).
class CMProcessEngine {
public:
    virtual ~CMProcessEngine() {}
    virtual int link(CMMainFrame& frame, int code);
    virtual int convert(CMMainFrame& frame, int code);
    virtual int library(CMMainFrame& frame, int code);
    virtual int strip(CMMainFrame& frame, int code);
    virtual int merge(CMMainFrame& frame, int code);
};
