// The C++ prelinker step.  Before a link or the librarian, the outside prelinker
// tamsel gets an interface file in the temporary directory: its options, then one
// line per object input, library member list, library and default library.  It is
// started from an argument vector (found through the command search path), the
// file is deleted when it ends, and an instantiation object it wrote becomes one
// more input of the link.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "CD/cd_commands.h"
#include "CD/cd_executor.h"
#include "CD/cd_table.h"
#include "CM/cm_interrupt.h"
#include "CM/cm_mainframe.h"
#include "CM/cm_message.h"
#include "IO/io_file.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace {
// Writes the interface file line by line, closes it, runs the prelinker on it and hands the
// resulting object to the executor as an input. startPrelinker returns 0 when a step fails and 1
// otherwise, including when there was nothing to do. spawnPrelinker owns the end of the file: it
// takes it off the list of temporaries and deletes it before it looks at how the child ended. A
// child that fails does not come back to startPrelinker, since exitLinker ends the run.
const char kPrelinker[] = "tamsel";

CDCommand* command(uint32_t id, const char* code) {
    CDCommand* c = getCommandByID(id);
    if (!c) CMMessage::instance().internalError(code, "CM/cm_prelink", __LINE__, "Null Pointer",
                                                "(CMMainFrame::startPrelinker)");
    return c;
}

// The instantiation object: the output's directory, "rti_", its base name, ".rti".
CMString instantiationObject(const char* output) {
    // The pieces are joined with no separator added, so the directory has to bring its own. The
    // output's extension is dropped. The same call names the object in the "-t" line and in the
    // later search for it, so both must get the same output name.
    CMString directory, base, extension;
    splitFileName(CMString(output ? output : ""), directory, base, extension);
    return directory + "rti_" + base + ".rti";
}

bool writeLine(IOFile& file, const CMString& line) {
    CMString text = line + "\n";
    return file.ioWrite(text.c_str(), static_cast<uint32_t>(text.getLength()));
}
}  // namespace

int CMMainFrame::startPrelinker() {
    CMMessage& msg = CMMessage::instance();
    CDNoprelinkCommand* noprelink = static_cast<CDNoprelinkCommand*>(command(CD_CMD_NOPRELINK, "1002"));
    CDInputCommand* input = static_cast<CDInputCommand*>(command(CD_CMD_INPUT, "1003"));
    CDLibraryCommand* library = static_cast<CDLibraryCommand*>(command(CD_CMD_LIBRARY, "1005"));
    CDOutputCommand* output = static_cast<CDOutputCommand*>(command(CD_CMD_OUTPUT, "1007"));
    if (!noprelink || !input || !library || !output) return 0;
    // A suppressed prelinker counts as success, and so does a run with no output name, from which
    // the object's name would be built.
    if (noprelink->m_suppress == 1) return 1;
    const char* first = output->getFirstFileName();
    if (!first) return 1;

    std::unique_ptr<IOFileWithErrorHandler> file(new (std::nothrow) IOFileWithErrorHandler);
    if (!file) {
        msg.putMessage(3320);
        return 0;
    }
    const char* tmp = Plat_GetEnv("RAVB_TMP");
    // An unset or empty RAVB_TMP puts the file in the current directory.
    CMString name = IOFile::ioMakeTempName(tmp && *tmp ? tmp : ".", kPrelinker);
    if (name.isEmpty()) {
        msg.putMessage(3310);
        return 0;
    }
    if (!file->ioOpen(name.c_str(), "w")) return 0;
    // From here the file is this run's: a run that ends on a failure (a full
    // disk), a fatal message or an interrupt removes it with its work files.
    IOFile::registerTemporary(name.c_str());
    if (!writeLine(*file, "-Itpldir") || !writeLine(*file, CMString("-t") + instantiationObject(first))) return 0;
    if (!command(CD_CMD_MESSAGE, "1006")) return 0;
    if (!writeLine(*file, "-q")) return 0;
    uint32_t written = 0;
    IOWorkingDirectoryScope directory;  // every input is named from one reading of it
    for (CMPosition p = input->m_values.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const CDInputItem* item = static_cast<const CDInputItem*>(p->m_data);
        // Only kinds 0 and 2 are passed on. Kind 0 is a plain path; kind 2 is a library with
        // chosen members, so members a and b of /w/x.lib become "-e/w/x.lib(a,b)".
        if (item->m_kind != 0 && item->m_kind != 2) continue;
        CMString path = IOFile::ioGetFullPath(item->m_name.c_str());
        if (path.isEmpty()) continue;
        CMString line = path;
        if (item->m_kind == 2) {
            const CDInputLib* members = static_cast<const CDInputLib*>(item);
            line = CMString("-e") + path + "(";
            bool firstModule = true;
            for (CMPosition q = members->m_values.getHeadPosition(); q; q = q->m_next) {
                if (!firstModule) line += ",";
                line += static_cast<const CDTextItem*>(q->m_data)->m_text;
                firstModule = false;
            }
            line += ")";
        }
        if (!writeLine(*file, line)) return 0;
        // Only inputs are counted, not the libraries below, so libraries alone do not start the
        // prelinker.
        ++written;
    }
    for (CMPosition p = library->m_values.getHeadPosition(); p; p = p->m_next) {
        cm_pollInterrupt();
        const CDLibraryItem* item = static_cast<const CDLibraryItem*>(p->m_data);
        if (!writeLine(*file, CMString("-e") + IOFile::ioGetFullPath(item->m_name.c_str()))) return 0;
    }
    for (const char* variable : {"RAVB_LIBRARY1", "RAVB_LIBRARY2", "RAVB_LIBRARY3"}) {
        cm_pollInterrupt();
        const char* value = Plat_GetEnv(variable);
        // The value goes out as it is, without ioGetFullPath; an unset variable adds no line.
        if (value && !writeLine(*file, CMString("-e") + value)) return 0;
    }
    // The file has to be closed before the child opens it, so that all buffered lines are in it. A
    // failed close is reported because some of them may be lost.
    if (!file->ioClose()) {
        msg.putMessage(3301, name.c_str());
        return 0;
    }
    if (cd_checkItem("CM", 1)) {
        printf("\n*** Prelinker I/F file dump ***************\n");
        IOFile back;
        if (back.ioOpen(name.c_str(), "r")) {
            CMString line;
            while (back.ioReadLine(line)) printf("%s\n", line.c_str());
            back.ioClose();
        }
        printf("*** End ***********************************\n\n");
    }
    // With no input line there is nothing to prelink: the file is removed here, since
    // spawnPrelinker, which otherwise does it, is not called.
    if (written == 0) {
        IOFile::unregisterTemporary(name.c_str());
        if (Plat_RemoveFile(io_hostPath(name.c_str()).c_str()) != 0) msg.putMessage(3314);
        return 1;
    }
    // argv keeps a pointer into this string, so it has to live until spawnPrelinker returns. The
    // quotes are part of the argument.
    CMString argument = CMString("-w\"") + name + "\"";
    const char* argv[] = {kPrelinker, argument.c_str(), nullptr};
    // The status needs no test, as anything but 0 has ended the run inside the call.
    spawnPrelinker(argv, name.c_str());
    CMString object = instantiationObject(first);
    // The status does not tell whether an object was written, so its presence on disk decides.
    if (Plat_FileExists(io_hostPath(object.c_str()).c_str())) {
        CDCommandExecutor* executor = cd_getExecutor();
        if (executor) executor->appendInputObjFile(object.c_str());
    }
    return 1;
}

int CMMainFrame::spawnPrelinker(const char* const* argv, const char* interfaceFile) {
    CMMessage& msg = CMMessage::instance();
    // Buffered output goes out first, so it appears ahead of what the child prints.
    fflush(nullptr);
    // Cleared so that an old error is not taken for the reason of a failed start.
    errno = 0;
    Plat_SpawnOptions options;
    options.then_own_directory = true;
    int status = Plat_Spawn(argv[0], argv, options);
    int reason = 0;
    if (status == PLAT_RUN_NOT_STARTED || status == PLAT_RUN_LOST) {
        // The reason is saved now because the removal below may change errno. Anything but the
        // three listed errors is folded into EINTR and reported as 3410.
        reason = errno == ENOENT || errno == ENOEXEC || errno == ENOMEM ? errno : EINTR;
    }
    IOFile::unregisterTemporary(interfaceFile);
    // Deleting before the status is examined gets rid of the file on the failing paths too, which
    // do not return.
    if (Plat_RemoveFile(io_hostPath(interfaceFile).c_str()) != 0) msg.putMessage(3314);
    if (status == PLAT_RUN_NOT_STARTED || status == PLAT_RUN_LOST) {
        if (reason == EINTR) msg.putMessage(3410);
        else if (reason == ENOMEM) msg.putMessage(3320);
        else msg.putMessage(3400, argv[0]);
        // A child that never started or was lost has no exit status of its own, so 1 stands in and
        // leads to the exit below.
        status = 1;
    }
    if (cd_checkItem("CM", 0)) {
        printf("\nExec command = %s %s\n", argv[0], argv[1]);
        printf("  Exec status = %x: errno = %x\n", static_cast<unsigned>(status), static_cast<unsigned>(reason));
    }
    if (status != 0) {
        msg.putMessage(3420, argv[0]);
        CMMainFrame::exitLinker(status);
    }
    return status;
}
