#!/bin/sh
# Regenerates the expected SPS and PPS values of a few corpus streams from ffmpeg's
# trace_headers output (first SPS and first PPS of each stream). Run once by hand; the
# tests read the .txt files only.
set -e
cd "$(dirname "$0")"
for s in scaling_custom_md5 vui_hrd_sei_md5 b10_ra_b3_md5 chroma_qp_offsets_md5 wpp_ctu32_md5 \
         confwin_198x118_ctu16_checksum ra_temporal_layers_tsa_md5; do
  ffmpeg -hide_banner -i ../../streams/$s.hevc -c copy -bsf:v trace_headers -f null - 2>&1 |
    sed 's/^\[trace_headers @ [^]]*\] //' |
    awk '
      /^Sequence Parameter Set/ { if (!doneS) { sec = "sps"; doneS = 1 } else sec = ""; next }
      /^Picture Parameter Set/  { if (!doneP) { sec = "pps"; doneP = 1 } else sec = ""; next }
      /^[A-Z]/                  { sec = ""; next }
      sec != "" && NF >= 4 && $1 ~ /^[0-9]+$/ {
        name = $2
        if (name ~ /^(forbidden_zero_bit|nal_unit_type|nuh_|rbsp_|general_reserved|general_profile_compatibility|scaling_list_|sps_range|sps_multilayer|sps_3d|sps_extension_4bits|pps_range|pps_multilayer|pps_3d|pps_extension_4bits)/) next
        if (name ~ /(delta_poc|used_by_curr|inter_ref_pic_set|delta_idx|delta_rps|use_delta|num_negative|num_positive)/) next
        print sec, name, $NF
      }' > $s.txt
done
