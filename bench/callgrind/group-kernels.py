"""Sums callgrind's per-function counts into the parts of processBlock, per
output file, as instructions per frame and lane (one benchmark iteration: one
second at 48 kHz, FFT 4096, so 46.875 hops in each of two lanes). memset and
memcpy are left out of the parts: callgrind counts each step of their
repeated-string instructions. The C library's log10 and pow count with the
baseline's dB conversions."""
import os
import re
import subprocess
import sys

FRAMES_AND_LANES = 48000 / 1024 * 2

PARTS = [
    ("dB levels, gains and back", r"levelsDb|dbToGain|gainToDb|deeperGains|combineReductions|ieee754_pow|ieee754_log|log10|pow@@|e_pow|math_config"),
    ("envelope: medians, line and excess", r"select\(|medians\(|::envelope\(|estimateEnvelope"),
    ("threshold cuts and Focus spreading", r"spreadDense|thresholdCuts|computeRawReduction|spreadReduction|listReducedBins"),
    ("harmonic stage", r"listPeakCandidates|selectPeaks|loudestInWindows|harmonicCuts|fiveBinMeans|brightTrim|HarmonicStage::"),
    ("smoothing and applying the gains", r"smoothGains|scaleBins|smoothTowards|applyGains"),
    ("window and overlap-add", r"multiply\(|multiplyAdd\(|processFrame|overlapAdd"),
    ("input hold, output mix and clipper", r"holdFinite|mixAndClip|OutputMixer::|InputSanitiser::"),
]


def counts(path):
    report = subprocess.run(["callgrind_annotate", "--inclusive=no", "--threshold=100", path],
                            capture_output=True, text=True, check=True).stdout
    functions, total = [], 0
    for line in report.splitlines():
        if "PROGRAM TOTALS" in line:
            total = int(line.split()[0].replace(",", ""))
            continue
        match = re.match(r"\s*([\d,]+) .*?(\S+:.*)$", line)
        if match:
            functions.append((int(match.group(1).replace(",", "")), match.group(2)))
    return functions, total


def thousands(instructions):
    return "%.0f k" % (instructions / FRAMES_AND_LANES / 1000)


def main(paths):
    data = [counts(path) for path in paths]
    print("| part | " + " | ".join(os.path.splitext(os.path.basename(p))[0] for p in paths) + " |")
    print("|---" * (len(paths) + 1) + "|")
    for name, pattern in PARTS:
        sums = [sum(n for n, function in functions if re.search(pattern, function)) for functions, _ in data]
        print("| " + name + " | " + " | ".join(thousands(s) for s in sums) + " |")
    print("| processBlock | " + " | ".join(thousands(total) for _, total in data) + " |")


if __name__ == "__main__":
    main(sys.argv[1:])
