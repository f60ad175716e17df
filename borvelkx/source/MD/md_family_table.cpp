/*
 * Which class table, reservation table and latency function each KX model
 * schedules with, and which resources each model offers twice per cycle.
 */
#include "MD/md_tables.h"

const MD_FamilyRow MD_FamilyTable[] = {
    {6, 6, MD_ClassTableA, MD_ReservationsA, MD_LatencyScalar},
    {7, 8, MD_ClassTableB, MD_ReservationsB, MD_LatencyScalar},
    {9, 9, MD_ClassTableB, MD_ReservationsB, MD_LatencyDsp},
    {10, 10, MD_ClassTableC, MD_ReservationsC, MD_LatencyScalar},
    {11, 11, MD_ClassTableC, MD_ReservationsC, MD_LatencyDsp},
    {12, 12, MD_ClassTableD, MD_ReservationsD, MD_LatencyDualIssue},
    {13, 15, MD_ClassTableE, MD_ReservationsE, MD_LatencyKxg},
    {16, 17, MD_ClassTableF, MD_ReservationsF, MD_LatencyKxm},
    {0, 0, nullptr, nullptr, nullptr},
};

const MD_ResourceUsageRow MD_ResourceUsageTable[] = {
    {6, 11, {0}},
    {12, 12, {1, 4, 19, 0}},
    {13, 15, {1, 2, 11, 12, 13, 19, 0}},
    {16, 17, {1, 4, 19, 0}},
    {0, 0, {0}},
};
