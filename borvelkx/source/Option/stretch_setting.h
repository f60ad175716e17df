/*
 * A setting that a pass takes for a stretch of its run in place of what an
 * option says.  The option table is the reader's: a pass never writes a
 * cell, it holds a StretchSetting for the stretch, and the code that reads
 * the option asks whether the setting is held.  Holds nest, so a stretch
 * inside another ends without undoing the outer one.
 */
#ifndef BORVELKX_OPTION_STRETCH_SETTING_H
#define BORVELKX_OPTION_STRETCH_SETTING_H

#include <cstdint>

class StretchSetting {
public:
    class Hold {
    public:
        explicit Hold(StretchSetting& setting) : setting_(setting) { ++setting_.holds_; }
        ~Hold() { --setting_.holds_; }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        StretchSetting& setting_;
    };

    bool held() const { return holds_ > 0; }

private:
    int32_t holds_ = 0;
};

#endif
