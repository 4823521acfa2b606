#!/usr/bin/env bash
# Generates the media of the media relay tests into the directory given as $1:
#   clip.mkv            20 s, 320x180 test picture and a tone: the progressive file
#   fmp4.m3u8           HLS of the same clip in fragmented MP4: init.mp4 (EXT-X-MAP), seg-*.m4s
#   enc.m3u8            HLS in MPEG-TS encrypted with AES-128: key.bin (EXT-X-KEY), enc-*.ts
# Playlists name their files relatively. Generated at test time, never committed.
set -euo pipefail
out=${1:?usage: make-relay-media.sh OUTPUT_DIR}
mkdir -p "$out"
cd "$out"
[ -s enc.m3u8 ] && [ -s fmp4.m3u8 ] && [ -s clip.mkv ] && { echo "media ready in $out"; exit 0; }

ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i "testsrc2=size=320x180:rate=25:duration=20" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=20" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -b:a 64k clip.tmp.mkv
mv clip.tmp.mkv clip.mkv

ffmpeg -hide_banner -loglevel error -y -i clip.mkv -c copy -f hls -hls_time 2 \
  -hls_playlist_type vod -hls_segment_type fmp4 -hls_fmp4_init_filename init.mp4 \
  -hls_segment_filename 'seg-%03d.m4s' fmp4.m3u8

head -c 16 /dev/urandom > key.bin
printf 'key.bin\n%s/key.bin\n' "$PWD" > keyinfo
ffmpeg -hide_banner -loglevel error -y -i clip.mkv -c copy -f hls -hls_time 2 \
  -hls_playlist_type vod -hls_key_info_file keyinfo \
  -hls_segment_filename 'enc-%03d.ts' enc.m3u8
rm -f keyinfo
echo "media ready in $out"
