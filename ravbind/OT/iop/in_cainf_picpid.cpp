// The PIC/PID block.  A unit without the block says PIC off and PID off but
// fixes nothing; both checks of a unit are told before the link ends, so the
// messages are stored with the stop on error off while it is checked.
#include "OT/iop/in_cainf_picpid.h"
#include "OT/setup/oc_serch.h"

#include "CM/cm_message.h"
#include "OB/ob_obfil.h"
#include "OT/iop/in_cainf.h"
#include "OT/iop/in_cainf_state.h"

const PICPID_INF& in_PicPid_State(const INReaderState& reader) { return reader.m_picPid; }

int in_Cmplinfv3_PicPidDev(const OTPassContext& cx, OBObjectFile* unit, const char* name, const uint8_t* start,
                           const uint8_t*) {
    INBlockLocation b = in_blockLocation(cx.reader, IOP_PIC_PID);
    in_dumpBlock("in_Cmplinfv3_PicPidDev", start, b);
    if (b.m_size != 0 && b.m_size != 2) {
        in_internal(cx.reader, "8009", __LINE__, "IOP: Illegal PIC-PID Additive Information :Format!", name);
        return -1;
    }
    uint8_t flags = b.m_size ? start[b.m_offset] : 0x40 | 0x10;
    uint8_t base = b.m_size ? start[b.m_offset + 1] : 0;
    uint16_t pic = (flags & 0x80) ? 1 : 0, pid = (flags & 0x20) ? 1 : 0;
    const char* unitName = in_unitName(unit);
    PICPID_INF& state = cx.reader.m_picPid;
    bool picConflict = state.picSet && (flags & 0x40) && pic != state.pic;
    bool pidConflict = state.pidSet && (flags & 0x10) && (pid != state.pid || (pid && base != state.pidBase));
    if (picConflict || pidConflict) {
        // Switching the stop on again ends the link after both are stored.
        CMMessage& msg = CMMessage::instance();
        msg.setErrorStop(0);
        if (picConflict) msg.putMessage(2405, "pic", unitName);
        if (pidConflict) msg.putMessage(2404, "pid", unitName);
        msg.setErrorStop(1);
    }
    // Only a unit with the block fixes the link's settings.
    if (!b.m_size) return 0;
    if (!state.picSet && (flags & 0x40)) {
        state.picSet = 1;
        state.pic = pic;
    }
    if (!state.pidSet && (flags & 0x10)) {
        state.pidSet = 1;
        state.pid = pid;
        state.pidExtra = (flags & 0x08) ? 1 : 0;
        state.pidBase = base;
    }
    return 0;
}
