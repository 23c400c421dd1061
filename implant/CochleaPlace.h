// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Published models of the human cochlea used to place electrodes: where a
// contact sits along the duct, and which characteristic frequency lives
// there. Each formula is one function naming its paper, equation and
// constants. Distances in mm, angles in degrees, frequencies in Hz.

namespace phonara::cochlea {

// Greenwood's frequency-position function for the human organ of Corti:
// F = A (10^(a x) - k), A = 165.4 Hz, a = 2.1, k = 0.88, with x the distance
// from the apex as a fraction of the duct's length (0 apex, 1 base).
// Greenwood D. D. (1990), "A cochlear frequency-position function for several
// species - 29 years later", J. Acoust. Soc. Am. 87(6):2592-2605, eq. (1) and
// the human constants of its table. x is clamped to [0, 1].
double greenwoodFrequency(double xFromApex);

// Stakhovskaya O., Sridhar D., Bonham B. H., Leake P. A. (2007), "Frequency
// map for the human cochlear spiral ganglion: implications for cochlear
// implants", JARO 8(2):220-233: the position along the organ of Corti (% of
// its length from the base) reached by the fibres of the spiral ganglion at
// `sgPercent` % of the ganglion's length from the base, their cubic fit
// OC% = -5.7e-5 SG%^3 + 0.0014 SG%^2 + 1.43 SG% (which maps 0 to 0 and 100
// to 100). sgPercent is clamped to [0, 100].
double organOfCortiPercent(double sgPercent);

// The characteristic frequency of the spiral-ganglion neurons at `sgFromBase`
// (fraction of the ganglion's length from the base): Stakhovskaya's map above
// followed by Greenwood's function on the organ of Corti.
double spiralGanglionFrequency(double sgFromBase);

// Escude B., James C., Deguine O., Cochard N., Eter E., Fraysse B. (2006),
// "The size of the cochlea and predictions of insertion depth angles for
// cochlear implant electrodes", Audiol. Neurotol. 11(suppl 1):27-33: the
// length of the duct from the round window to the angle `angleDeg`,
// L(theta) = 2.62 A ln(1 + theta / 235), A the basal turn's diameter in mm.
double escudeLength(double angleDeg, double basalTurnDiameterMm);
// Its inverse: the angle reached at `lengthMm` from the round window.
double escudeAngle(double lengthMm, double basalTurnDiameterMm);

// The angle at which we take the duct to end (two and a half turns): with a
// settable duct length, the basal turn diameter is the one for which
// Escude's spiral reaches the whole length at this angle.
constexpr double kApexAngleDeg = 900.0;
double basalTurnDiameterFor(double ductLengthMm);

}  // namespace phonara::cochlea
