// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The thirteen simulation parameters, each an object that knows its allowed
// range and refuses values outside it.
//
// Some ranges depend on other parameters and some setters adjust others, so a
// set changed only through `set` keeps 1 <= n_on <= n_inserted_ch <= n_chan_ci
// <= 50. fMax's lower bound follows fMin, or cutoff_freq with EAS on; switching
// EAS does not move fMax, which may then lie below that bound until fMax or
// cutoff_freq is set again. Copying a set copies values and stored bounds
// directly, with no side effects; the copy's rules act on its own parameters.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace phonara {

class SimParams;

class RealParam {
public:
    RealParam(SimParams& owner, double value, double lower, double upper)
        : owner_(&owner), value_(value), lower_(lower), upper_(upper) {}
    RealParam(const RealParam&) = delete;
    RealParam& operator=(const RealParam&) = delete;
    virtual ~RealParam() = default;

    // Effective bounds, both inclusive.
    virtual double min() const { return lower_; }
    virtual double max() const { return upper_; }
    // Stores x when min() <= x <= max(); returns whether it did.
    virtual bool set(double x) { return setPlain(x); }
    double get() const { return value_; }

protected:
    bool setPlain(double x);
    SimParams& owner() const { return *owner_; }

private:
    friend class SimParams;
    SimParams* owner_;
    double value_;
    double lower_;
    double upper_;
};

class UIntParam {
public:
    UIntParam(SimParams& owner, std::uint32_t value, std::uint32_t lower, std::uint32_t upper)
        : owner_(&owner), value_(value), lower_(lower), upper_(upper) {}
    UIntParam(const UIntParam&) = delete;
    UIntParam& operator=(const UIntParam&) = delete;
    virtual ~UIntParam() = default;

    virtual std::uint32_t min() const { return lower_; }
    virtual std::uint32_t max() const { return upper_; }
    virtual bool set(std::uint32_t n) { return setPlain(n); }
    std::uint32_t get() const { return value_; }

protected:
    bool setPlain(std::uint32_t n);
    SimParams& owner() const { return *owner_; }

private:
    friend class SimParams;
    SimParams* owner_;
    std::uint32_t value_;
    std::uint32_t lower_;
    std::uint32_t upper_;
};

class BoolParam {
public:
    BoolParam(SimParams& owner, bool value) : owner_(&owner), value_(value) {}
    BoolParam(const BoolParam&) = delete;
    BoolParam& operator=(const BoolParam&) = delete;
    virtual ~BoolParam() = default;

    // Always accepted.
    virtual bool set(bool on) {
        value_ = on;
        return true;
    }
    bool get() const { return value_; }

protected:
    SimParams& owner() const { return *owner_; }

private:
    friend class SimParams;
    SimParams* owner_;
    bool value_;
};

// fMin: raising it above fMax raises fMax too.
class FMinParam : public RealParam {
public:
    using RealParam::RealParam;
    bool set(double x) override;
};

// fMax: its lower bound follows cutoff_freq (EAS on) or fMin (EAS off).
class FMaxParam : public RealParam {
public:
    using RealParam::RealParam;
    double min() const override;
};

// cutoff_freq: raising it above fMax raises fMax too, EAS on or off.
class CutoffParam : public RealParam {
public:
    using RealParam::RealParam;
    bool set(double x) override;
};

// n_chan_ci: lowering it below n_inserted_ch lowers n_inserted_ch.
class NChanParam : public UIntParam {
public:
    using UIntParam::UIntParam;
    bool set(std::uint32_t n) override;
};

// n_inserted_ch: at most n_chan_ci; lowering it below n_on lowers n_on.
class NInsertedParam : public UIntParam {
public:
    using UIntParam::UIntParam;
    std::uint32_t max() const override;
    bool set(std::uint32_t n) override;
};

// n_on: at most n_inserted_ch.
class NOnParam : public UIntParam {
public:
    using UIntParam::UIntParam;
    std::uint32_t max() const override;
};

class SimParams {
public:
    SimParams();
    SimParams(const SimParams& other);
    SimParams& operator=(const SimParams& other);
    ~SimParams() = default;

    // Named after their parameter-file keys, in the file's order.
    RealParam rate;                // stimulation rate, pps
    FMinParam fMin;                // Hz
    FMaxParam fMax;                // Hz
    RealParam length_ci;           // electrode array length, mm
    NChanParam n_chan_ci;          // electrodes of the array
    NInsertedParam n_inserted_ch;  // electrodes inserted (channels processed)
    NOnParam n_on;                 // channels kept in each stimulation frame
    RealParam interact_decay;      // interaction decay length, mm
    UIntParam envelopeDetection;   // 0 "Hilbert + FIR", 1 "Rect-LP + IIR"
    RealParam synchronization;     // pulse weight against noise, 0..1
    BoolParam eas;                 // electro-acoustic stimulation
    CutoffParam cutoff_freq;       // Hz
    BoolParam freq_shift;          // frequency shift

    // The parameter that a parameter-file key names (exact, case-sensitive
    // match), or nothing for any other text.
    using ParamRef = std::variant<RealParam*, UIntParam*, BoolParam*>;
    std::optional<ParamRef> paramByKey(std::string_view key);

    // Texts of the processing summary.
    std::string envelopeDetectionName() const;  // "Hilbert + FIR", "Rect-LP + IIR" or ""
    std::string easText() const;                // "Sí" or "No"
    std::string freqShiftText() const;          // "Sí" or "No"
};

}  // namespace phonara
