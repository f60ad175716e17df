// Address placement over the start list and the checks of placed sections.
#pragma once
#include <cstdint>

class OBStartList;
class OBStartManage;
struct OBStartContinue;
class OBSectionList;
class OBElfHeader;

// Gives every program section its address and size and a place in one start group.
bool solveAddress(OBStartList& list, OBSectionList& sections, int form);
// Places a continue group again from its head group's address (a later division
// moved or shortened it), and one start group from its own address.
bool solveStartGrpAddr(OBStartList& list, OBSectionList& sections, int form, OBStartContinue* head,
                       uint16_t firstLevel, uint8_t& wrap);
bool solveStartMngAddr(OBStartList& list, OBSectionList& sections, int form, OBStartManage& group, uint8_t& wrap,
                       uint16_t firstLevel);
// 3100 when a placed section leaves the output's address range.
bool checkSectionRange(const OBStartList& list, const OBElfHeader& header, int form);
// 2321 for each overlapping pair; the link ends after the check when any was found.
bool checkSectionOverlap(const OBStartList& list, int form);
// The limits that families put on placed sections: the KX table "$TBR..." holds at
// most 0x400 bytes (2322), and the data of a VNS output in a 16-bit absolute mode
// (flags 0x21, 0x22) lies where 16-bit addresses reach (2320).  Both are errors the
// link goes on from; false when any was found.
bool ob_checkSectionLimits(const OBStartList& list, const OBElfHeader& header, int form);
