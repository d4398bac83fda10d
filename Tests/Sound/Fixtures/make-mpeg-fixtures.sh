#!/usr/bin/env bash
# Makes the MPEG audio fixtures of the MPEG player tests from generated tones:
# a 440 Hz sine for mono files; 440 Hz left and 660 Hz right for stereo files.
# Half a second each, at half of full scale. Needs perl, twolame and lame
# (Debian packages "twolame" and "lame"); the outputs are committed, so the
# tests never run this script.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# tone RATE CHANNELS SECONDS OUT: raw signed 16-bit little-endian PCM.
tone() {
  perl -e '
    my ($rate, $channels, $seconds) = @ARGV;
    my $pi = 4 * atan2(1, 1);
    binmode STDOUT;
    for my $i (0 .. int($rate * $seconds) - 1) {
      my $t = $i / $rate;
      print pack("s<", int(16383 * sin(2 * $pi * 440 * $t)));
      print pack("s<", int(16383 * sin(2 * $pi * 660 * $t))) if $channels == 2;
    }' "$1" "$2" "$3" > "$4"
}

tone 32000 1 0.5 "$tmp/mono32.raw"
tone 32000 2 0.5 "$tmp/stereo32.raw"
tone 16000 1 0.5 "$tmp/mono16.raw"

# Layer II, 32 kHz: mono at 64 kbps with CRC protection, stereo at 128 kbps.
twolame --quiet -r -s 32000 -N 1 -m m -b 64 -p "$tmp/mono32.raw" l2-mono-32k.mp2
twolame --quiet -r -s 32000 -N 2 -m s -b 128 "$tmp/stereo32.raw" l2-stereo-32k.mp2

# Layer III, 32 kHz (MPEG-1): mono at 48 kbps, stereo at 96 kbps; and a 16 kHz
# (MPEG-2) mono file at 32 kbps. Constant bit rate, no LAME/Xing tag, no ID3.
lame --quiet -r -s 32 --bitwidth 16 --signed --little-endian -m m --resample 32 --cbr -b 48 -t --noreplaygain "$tmp/mono32.raw" l3-mono-32k.mp3
lame --quiet -r -s 32 --bitwidth 16 --signed --little-endian -m s --resample 32 --cbr -b 96 -t --noreplaygain "$tmp/stereo32.raw" l3-stereo-32k.mp3
lame --quiet -r -s 16 --bitwidth 16 --signed --little-endian -m m --resample 16 --cbr -b 32 -t --noreplaygain "$tmp/mono16.raw" l3-mono-16k.mp3
