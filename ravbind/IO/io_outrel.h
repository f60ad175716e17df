// IOOutRelFile: the relocatable output with link information (extension "rel").
// It does not merge the link into one object: every module of the link stays a
// relocatable ELF image of its own, written after a container header, a module
// table, the link information and two string tables that all images share.  The
// link information records what the link decided about the modules (symbol
// edits, references bound to definitions, binary modules, the order and the
// attributes of the sections), so that a later link that reads the container
// back (IOLoadObject::loadContainer) rebuilds the same link.
//
// Container (numbers in the byte order of byte 5):
//   0 magic 7F 'R' 'E' 'L', 4 version 1, 5 byte order, 6 1, 7 0, 8 u16 e_machine,
//   10 u16 0, 12 e_flags, 16 module table offset (36), 20 link information
//   offset, 24 symbol string table offset, 28 section-name string table offset,
//   32 first module image offset (a multiple of 4);
//   module table: count, then {image offset from the first image, name offset};
//   link information: 7F 'L' 'N' 'K' 1 8 0 0, block count n (1 to 5), n entries
//   {block number, offset from the start of the link information}, the blocks.
#pragma once
#include <cstdint>
#include <vector>

class OBLinkModel;
class OBRelocationList;

class IOOutRelFile {
public:
    IOOutRelFile(OBLinkModel& model, OBRelocationList& program, OBRelocationList& debug)
        : m_model(model), m_program(program), m_debug(debug) {}
    // Output type 0 writes the file named after the first output file with the
    // extension "rel"; type 1 fills buffer.  1 success, 0 after the message.  The
    // link's symbol values are put back afterwards, so that later outputs see the
    // link unchanged.
    uint16_t writeOutRelFile(int outputType, std::vector<uint8_t>* buffer);

private:
    OBLinkModel& m_model;
    OBRelocationList& m_program;
    OBRelocationList& m_debug;
};
