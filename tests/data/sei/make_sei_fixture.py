#!/usr/bin/env python3
"""Writes sei_messages.tsv: every SEI message of the given streams as ffmpeg's
trace_headers bitstream filter reads it, for the SEI reader tests.

Usage: make_sei_fixture.py OUT.tsv STREAM...

Lines (tab-separated):
  vui  STREAM  key=value ...   VUI/HRD values of the stream's SPS that the timing
                               payloads depend on (every SPS of the stream must agree)
  msg  STREAM  NALTYPE  PAYLOADTYPE  PAYLOADSIZE  key=value ...
                               one SEI message, in stream order
"""
import os
import re
import subprocess
import sys

VUI_KEYS = [
    "frame_field_info_present_flag", "nal_hrd_parameters_present_flag", "vcl_hrd_parameters_present_flag",
    "sub_pic_hrd_params_present_flag", "sub_pic_cpb_params_in_pic_timing_sei_flag",
    "du_cpb_removal_delay_increment_length_minus1", "dpb_output_delay_du_length_minus1",
    "initial_cpb_removal_delay_length_minus1", "au_cpb_removal_delay_length_minus1",
    "dpb_output_delay_length_minus1", "cpb_cnt_minus1[0]",
]
# Payload fields kept in the fixture, by payload type.
FIELDS = {
    0: ["bp_seq_parameter_set_id", "irap_cpb_params_present_flag", "concatenation_flag",
        "au_cpb_removal_delay_delta_minus1", "nal_initial_cpb_removal_delay[0]",
        "nal_initial_cpb_removal_offset[0]", "vcl_initial_cpb_removal_delay[0]",
        "vcl_initial_cpb_removal_offset[0]"],
    1: ["pic_struct", "source_scan_type", "duplicate_flag", "au_cpb_removal_delay_minus1", "pic_dpb_output_delay"],
    6: ["recovery_poc_cnt", "exact_match_flag", "broken_link_flag"],
    129: ["active_video_parameter_set_id", "self_contained_cvs_flag", "no_parameter_set_update_flag",
          "num_sps_ids_minus1", "active_seq_parameter_set_id[0]"],
}
PREFIX = re.compile(r"^.*\[trace_headers @ 0x[0-9a-f]+\] ")
LINE = re.compile(r"^\d+\s+(\S+)\s+[01]*\s*=\s*(-?\d+)$")


def trace(path):
    out = subprocess.run(["ffmpeg", "-nostats", "-hide_banner", "-i", path, "-c", "copy", "-bsf:v",
                          "trace_headers", "-f", "null", "-"], capture_output=True, text=True).stderr
    for raw in out.splitlines():
        yield PREFIX.sub("", raw)


def main():
    out_path, streams = sys.argv[1], sys.argv[2:]
    lines = []
    for path in streams:
        name = os.path.basename(path)
        vui, vuis = None, []
        msgs = []
        nal_type, ff, ptype, cur = None, 0, None, None
        for text in trace(path):
            m = LINE.match(text.strip())
            if not m:
                continue
            key, val = m.group(1), int(m.group(2))
            if nal_type == 33 and key in VUI_KEYS:
                vui.setdefault(key, val)
            if key == "nal_unit_type":
                nal_type = val
                if val == 33:
                    vui = {}
                    vuis.append(vui)
            elif key == "ff_byte":
                ff += 1
            elif key == "last_payload_type_byte":
                ptype, ff = 255 * ff + val, 0
            elif key == "last_payload_size_byte":
                cur = {"nal": nal_type, "type": ptype, "size": 255 * ff + val, "fields": {}, "md5": [], "hash": []}
                ff = 0
                msgs.append(cur)
            elif cur is not None:
                if key == "hash_type":
                    cur["fields"]["hash_type"] = val
                elif key.startswith("picture_md5") or key.startswith("picture_crc") or key.startswith(
                        "picture_checksum"):
                    cur["hash"].append((key, val))
                elif key in FIELDS.get(cur["type"], []):
                    cur["fields"].setdefault(key, val)
        if any(m["type"] in (0, 1, 130) for m in msgs):
            keys = [dict((k, v.get(k, 0)) for k in VUI_KEYS) for v in vuis]
            assert all(k == keys[0] for k in keys), name + ": SPSs with different HRD parameters"
            lines.append("vui\t%s\t%s" % (name, " ".join("%s=%d" % kv for kv in keys[0].items())))
        for m in msgs:
            fields = dict(m["fields"])
            if m["hash"]:
                ht = fields.get("hash_type")
                width = {0: 1, 1: 2, 2: 4}[ht]
                digest = ["", "", ""]
                for key, val in m["hash"]:
                    c = int(re.search(r"\[(\d)\]", key).group(1))
                    digest[c] += "%0*x" % (2 * width, val)
                fields["digest"] = ",".join(digest)
            if m["type"] == 5:
                fields["user_data_length"] = m["size"] - 16
            lines.append("msg\t%s\t%d\t%d\t%d\t%s" % (name, m["nal"], m["type"], m["size"],
                                                    " ".join("%s=%s" % kv for kv in fields.items())))
    with open(out_path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
