/*
 * The record primitives of the summary streams: object records and lists,
 * alias records and value lists, and the object and alias blocks, written to
 * and read from an analysis-information item byte by byte (u8; i32 least
 * significant first; raw bytes; text as an i32 length and its bytes).
 * Inside a summary, variables are named by their number in the summary's
 * own object block.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_FILE_IO_H
#define BORVELKX_IP_DFLOW_IPD_FILE_IO_H

#include <cstdint>

struct IPAnalyzeInfo;
struct IP_Object;
struct IPD_ObjectKey;
struct IPD_List;
struct IPD_Queue;
struct IPD_Value;
struct StaticAliasRec;
struct MemSection;

enum : uint8_t {
    IPD_MAGIC_LS = 0x10,
    IPD_MAGIC_GS = 0x11,
    IPD_MAGIC_IP_OBJECT = 0x30,
    IPD_MAGIC_ALIAS = 0x32,
    IPD_MAGIC_REF = 0x33,
    IPD_MAGIC_VALUE = 0x34,
    IPD_MAGIC_CFS = 0x40,
    IPD_MAGIC_CFS_NODE = 0x41,
    IPD_MAGIC_CFS_EDGE = 0x42,
    IPD_MAGIC_CFS_LOOP = 0x43,
    IPD_MAGIC_END_MARKER = 0xFF
};

/* the records of an object block by their number, 1 to count */
struct IPD_BlockMap {
    int32_t count;
    IP_Object** entry;
};

struct IPD_Const;

void IPD_Put_U8(IPAnalyzeInfo* item, uint32_t value);
void IPD_Put_I32(IPAnalyzeInfo* item, int32_t value);
uint32_t IPD_Get_U8(IPAnalyzeInfo* item);
int32_t IPD_Get_I32(IPAnalyzeInfo* item);
void IPD_Put_Ref(IPAnalyzeInfo* item, const IP_Object* object);
IP_Object* IPD_Get_Ref(IPAnalyzeInfo* item, const IPD_BlockMap* map);
/* a constant as its 80 bytes: attribute, type and size words, then the value */
void IPD_Write_Const(IPAnalyzeInfo* item, const IPD_Const* constant);
void IPD_Read_Const(IPAnalyzeInfo* item, IPD_Const* constant);

void IPD_Init_File_IO(void);
void IPD_Flush_File_IO(void);

IPD_Queue* IPD_Order_Objects(const IPD_List* list);
void IPD_Write_Object_Record(IPAnalyzeInfo* item, const IP_Object* record);
void IPD_Read_Object_Record(IPAnalyzeInfo* item, const IPD_BlockMap* map, IPD_ObjectKey* key);
void IPD_Write_Object_List(IPAnalyzeInfo* item, const IPD_List* list);
void IPD_Read_Object_List(IPAnalyzeInfo* item, IPD_List* list, const IPD_BlockMap* map);
void IPD_Write_Alias_Record(IPAnalyzeInfo* item, const StaticAliasRec* record);
StaticAliasRec* IPD_Read_Alias_Record(IPAnalyzeInfo* item, const IPD_BlockMap* map, MemSection* section);
void IPD_Write_Value_List(IPAnalyzeInfo* item, const IPD_Value* first);
IPD_Value* IPD_Read_Value_List(IPAnalyzeInfo* item, const IPD_BlockMap* map, MemSection* section);

/* an object block of the list's records; checks each written number */
void IPD_Write_Object_Block(IPAnalyzeInfo* item, const IPD_List* list);
/* reads an object block: each record found again by its key (made when
 * create is 1), inserted into into when given; the map lives in section */
IPD_BlockMap IPD_Read_Object_Block(IPAnalyzeInfo* item, IPD_List* into, int create, MemSection* section,
                                   const char* magic_name);
void IPD_Write_Alias_Block(IPAnalyzeInfo* item, const StaticAliasRec* chain);
StaticAliasRec* IPD_Read_Alias_Block(IPAnalyzeInfo* item, const IPD_BlockMap* map, MemSection* section,
                                     const char* magic_error);

#endif
