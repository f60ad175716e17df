// The interrupt flag: the only state the console interrupt handler touches.  Long
// loops everywhere in the linker poll it and end the run with message 3410.
#pragma once
#include <csignal>
#include <cstdint>

class CMInterruptFlag {
public:
    // Stores 1 only when the value is 1 and no interrupt is pending; 0 otherwise.
    void set(int32_t value) {
        if (value == 1) { if (m_value == 0) m_value = 1; }
        else m_value = 0;
    }
    int32_t get() const { return m_value; }
    void mark(int32_t value) { m_value = value; }
    // Inline: the polls of the hot loops read the flag without a call.
    static CMInterruptFlag& instance() {
        static CMInterruptFlag flag;
        return flag;
    }

private:
    volatile sig_atomic_t m_value = 0;
};

// At the head of every long loop: when an interrupt arrived, report 3410 once
// (setting the flag to 2 first) and end the run.
void cm_pollInterrupt();
// The same poll with the call made only when an interrupt is pending.
inline void cm_pollInterruptInline() {
    if (CMInterruptFlag::instance().get() == 1) cm_pollInterrupt();
}

void cm_onInterrupt(int signal);
void cm_onAccessFault(int signal);
