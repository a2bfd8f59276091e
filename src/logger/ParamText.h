#pragma once

#include "logger/ParamBlock.h"

#include <QString>

#include <array>

namespace orvant {

// How the logger window shows the fields of a parameter block (orvant-cli prints
// the same texts).

// A level trigger: its direction (true: above, ">") and its level text.
struct LevelTrigger {
    bool above = false;
    QString level;
};
// RU or SIG: a raw count, at most 1023, four digits ("0080").
LevelTrigger WordTrigger(const ParamBlock& b, int offset);
// TMP: degrees Celsius from -40 to 80, two digits ("80", "-05").
LevelTrigger TemperatureTrigger(const ParamBlock& b);

// DAT as "MM/DD/YY" ("??/??/??" when a field is out of range) and TIM as "HH:MM"
// ("??:??:??").
QString DateTriggerText(const ParamBlock& b);
QString TimeTriggerText(const ParamBlock& b);

// TRG: the state trigger (0 normal .. 4 warm-up) and memory trigger (0 50 %,
// 1 90 %, 2 100 %) as the option indexes the window selects.
int StateTriggerIndex(const ParamBlock& b);
int MemoryTriggerIndex(const ParamBlock& b);
extern const std::array<const char*, 5> kStateTriggerTexts;  // "Normal" .. "Warm"
extern const std::array<const char*, 3> kMemoryTriggerTexts; // "50% full" ..

// A channel (CIOA, CIOB, CIOC at 1, 3, 5): mode 0 "Output", 1 "TTL In",
// 2 "A/D In"; direction high/above; analog level in volts ("2.51").
struct Channel {
    int mode = 2;
    bool high = false;
    QString level;
};
Channel ChannelAt(const ParamBlock& b, int offset);
extern const std::array<const char*, 3> kChannelModeTexts;

// The nine 2-bit entries of a trigger-logic field (D, L, M, R, S, T, A, B, C):
// 0 ignore, 1 AND, 2 OR, 3 NOT.
std::array<int, 9> LogicEntries(const ParamBlock& b, int offset);
extern const std::array<const char*, 9> kTriggerSources; // "D", "L", ...

// The register dump of the block: "00:FLG:  00\r\n01:CIOA: 2080\r\n...".
QString LPBDumpText(const ParamBlock& b);

} // namespace orvant
