// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/SimParams.h"

namespace phonara {

bool RealParam::setPlain(double x) {
    if (!(min() <= x && x <= max())) return false;  // NaN is refused too
    value_ = x;
    return true;
}

bool UIntParam::setPlain(std::uint32_t n) {
    if (n < min() || n > max()) return false;
    value_ = n;
    return true;
}

bool FMinParam::set(double x) {
    if (!setPlain(x)) return false;
    if (get() > owner().fMax.get()) owner().fMax.set(get());
    return true;
}

double FMaxParam::min() const {
    const double floor = owner().eas.get() ? owner().cutoff_freq.get() : owner().fMin.get();
    return floor > RealParam::min() ? floor : RealParam::min();
}

bool CutoffParam::set(double x) {
    if (!setPlain(x)) return false;
    if (x > owner().fMax.get()) owner().fMax.set(x);
    return true;
}

bool NChanParam::set(std::uint32_t n) {
    const bool accepted = setPlain(n);
    if (owner().n_inserted_ch.get() > get()) owner().n_inserted_ch.set(get());
    return accepted;
}

std::uint32_t NInsertedParam::max() const { return owner().n_chan_ci.get(); }

bool NInsertedParam::set(std::uint32_t n) {
    const bool accepted = setPlain(n);
    if (owner().n_on.get() > get()) owner().n_on.set(get());
    return accepted;
}

std::uint32_t NOnParam::max() const { return owner().n_inserted_ch.get(); }

SimParams::SimParams()
    : rate(*this, 1800, 10, 10000),
      fMin(*this, 300, 20, 5000),
      fMax(*this, 8500, 500, 10000),
      length_ci(*this, 30, 1, 30),
      n_chan_ci(*this, 12, 1, 50),
      n_inserted_ch(*this, 12, 1, 50),
      n_on(*this, 12, 1, 50),
      interact_decay(*this, 2, 0.0001, 100),
      envelopeDetection(*this, 0, 0, 1),
      synchronization(*this, 1, 0, 1),
      eas(*this, false),
      cutoff_freq(*this, 2000, 20, 5000),
      freq_shift(*this, false) {}

SimParams::SimParams(const SimParams& other) : SimParams() { *this = other; }

SimParams& SimParams::operator=(const SimParams& other) {
    if (this == &other) return *this;
    auto copyReal = [](RealParam& to, const RealParam& from) {
        to.value_ = from.value_;
        to.lower_ = from.lower_;
        to.upper_ = from.upper_;
    };
    auto copyUInt = [](UIntParam& to, const UIntParam& from) {
        to.value_ = from.value_;
        to.lower_ = from.lower_;
        to.upper_ = from.upper_;
    };
    copyReal(rate, other.rate);
    copyReal(fMin, other.fMin);
    copyReal(fMax, other.fMax);
    copyReal(length_ci, other.length_ci);
    copyUInt(n_chan_ci, other.n_chan_ci);
    copyUInt(n_inserted_ch, other.n_inserted_ch);
    copyUInt(n_on, other.n_on);
    copyReal(interact_decay, other.interact_decay);
    copyUInt(envelopeDetection, other.envelopeDetection);
    copyReal(synchronization, other.synchronization);
    eas.value_ = other.eas.value_;
    copyReal(cutoff_freq, other.cutoff_freq);
    freq_shift.value_ = other.freq_shift.value_;
    return *this;
}

std::optional<SimParams::ParamRef> SimParams::paramByKey(std::string_view key) {
    if (key == "rate") return &rate;
    if (key == "fMin") return &fMin;
    if (key == "fMax") return &fMax;
    if (key == "length_ci") return &length_ci;
    if (key == "n_chan_ci") return &n_chan_ci;
    if (key == "n_inserted_ch") return &n_inserted_ch;
    if (key == "n_on") return &n_on;
    if (key == "interact_decay") return &interact_decay;
    if (key == "envelopeDetection") return &envelopeDetection;
    if (key == "synchronization") return &synchronization;
    if (key == "eas") return &eas;
    if (key == "cutoff_freq") return &cutoff_freq;
    if (key == "freq_shift") return &freq_shift;
    return std::nullopt;
}

std::string SimParams::envelopeDetectionName() const {
    switch (envelopeDetection.get()) {
    case 0: return "Hilbert + FIR";
    case 1: return "Rect-LP + IIR";
    default: return "";
    }
}

std::string SimParams::easText() const { return eas.get() ? "Sí" : "No"; }

std::string SimParams::freqShiftText() const { return freq_shift.get() ? "Sí" : "No"; }

}  // namespace phonara
