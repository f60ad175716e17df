// OBDataMoveList: the data pieces that a data move of the linker core took
// apart, each {old piece, new piece, bytes moved}, in the order of the move.
// The debug information of the moved data follows them through the list
// (DWMain::daMoveObjectList).
#pragma once
#include <cstdint>
#include <vector>

#include "CM/cm_list.h"

class OBDataMoveList {
public:
    struct Move {
        CMPosition m_oldPiece = nullptr;
        CMPosition m_newPiece = nullptr;
        // 0: the old piece's size.
        uint32_t m_size = 0;
    };
    void add(CMPosition oldPiece, CMPosition newPiece, uint32_t size = 0) { m_moves.push_back({oldPiece, newPiece, size}); }
    const std::vector<Move>& moves() const { return m_moves; }
    bool empty() const { return m_moves.empty(); }
    void clear() { m_moves.clear(); }

private:
    std::vector<Move> m_moves;
};
