#pragma once

#include <QString>

#include <optional>

namespace orvant {

// What identification read from the connected detector, as the device gave it.
// An empty optional is a value that was not read: its read failed, or
// identification stopped before it. Texts here are names the device's codes stand
// for (the gas, the units, the part number), never a caption made for a control.
struct Identification {
    struct Version {
        int major = 0; // B+3
        int minor = 0; // high nibble of B+4
        int patch = 0; // low nibble of B+4
        bool operator==(const Version&) const = default;
    };

    // The model code as every model decision tests it (model::kEarlyGorvane for a
    // Gorvane reporting version 1.0.0).
    std::optional<int> model;
    std::optional<Version> version;
    std::optional<int> codeChecksum; // 16 bits, B+5 high, B+6 low
    std::optional<int> dataChecksum; // settings byte 0x8F

    // The sensor: the gas-curve byte of the models without a driver block, or
    // the driver block's codes (Gorvane, Echilon).
    std::optional<int> gasCurve;
    std::optional<int> sensorClass;
    std::optional<int> gasCode;
    std::optional<int> unitsCode;
    std::optional<QString> gas;      // "Methane", "Carbon monox.", "-----"
    std::optional<QString> units;    // "PPM", "%LEL", "----"
    std::optional<double> resolution; // value of one reading unit
    std::optional<double> range;      // 2000 for a range the window shows as "2,000"
    std::optional<int> resolutionCode; // driver block codes of the two above
    std::optional<int> rangeCode;
    std::optional<int> commsResolution;
    // The part number as ordered, " AX-GM-250D-40A-..." (leading blank kept), or
    // "(Undefined device)" for a model without a part-number scheme.
    std::optional<QString> partNumber;

    // The settings block as identification read it.
    std::optional<int> zero;
    std::optional<int> span;
    std::optional<int> alarm;
    std::optional<int> warning;
    std::optional<int> cMask;
    std::optional<int> e1Mask;
    std::optional<int> e2Mask;
    std::optional<int> vtsaMin; // Quorin QDX only
    std::optional<int> vtsaMax;

    // The model's own parameters: the Gorvane's clock adjustment byte and the
    // clock deviation derived from it (per cent, -5.4), the Echilon's sonic delays.
    std::optional<int> tma;
    std::optional<double> tmodPercent;
    std::optional<int> sonicBdl;
    std::optional<int> sonicBsl;

    // The model code as a number (0.8 for the early Gorvane).
    std::optional<double> modelCode() const;
};

// How an identification ended.
struct IdentifyResult {
    enum class Outcome {
        Identified, // everything was read
        Incomplete, // identified, but some sensor values could not be read (the window goes on)
        Failed,     // a read failed: the device is not identified
    };
    Outcome outcome = Outcome::Failed;
    // The failure text ("Error during read"), or for Incomplete
    // "Identification incomplete: could not read the gas, gas code".
    QString reason;
    bool ok() const { return outcome == Outcome::Identified; }
};

// The texts the window shows for an identification: "??" where a read failed,
// the device's default texts ("???") where a sensor value could not be read, and
// an empty optional where nothing was read yet (the label keeps its text).
struct IdentificationTexts {
    std::optional<QString> device;      // LblDevice
    std::optional<QString> version;     // LblVer "1.7.1"
    std::optional<QString> codeChecksum; // LblFwCRC "12AB"
    std::optional<QString> dataChecksum; // LBLCfgCRC "0F"
    std::optional<QString> gas;         // LblGasCurve
    std::optional<QString> resolution;  // LblRes
    std::optional<QString> range;       // LblRange
    std::optional<QString> units;       // LblUnits
    std::optional<QString> commsResolution; // LblSCIRes
    std::optional<QString> partNumber;  // LblPN
    std::optional<QString> tma;         // LblTMA "7D"
    std::optional<QString> tmod;        // LblTMod "-0.1%"
    std::optional<QString> sonicBdl;    // LblSonicBDL
    std::optional<QString> sonicBsl;    // LblSonicBSL
};

// Where identification stopped on a failed read; None when it did not.
enum class IdentifyStop { None, Device, Version, CodeChecksum, DataChecksum, GasCurve, CommsResolution, Settings, ModelValues };

// Reads that failed without stopping identification: the Echilon's sonic delays.
struct SonicDelayFailures {
    bool bdl = false;
    bool bsl = false;
};

// The window's texts for `id`; `stop` names the read that failed.
IdentificationTexts IdentificationCaptions(const Identification& id, IdentifyStop stop,
                                           SonicDelayFailures sonic = {});

// Single values as the window shows them.
QString VersionText(const Identification::Version& v); // "1.7.1"
QString TmodText(double percent);                       // "-0.1%"

} // namespace orvant
