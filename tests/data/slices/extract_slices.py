#!/usr/bin/env python3
"""Extracts the slice segment header values of an H.265 stream from the output of
    ffmpeg -i STREAM -c copy -bsf:v trace_headers -f null -
into one tab-separated line per slice segment (columns in HEADER below; hdrbytes is the length of the
header in the unit without emulation-prevention bytes, NAL unit header included). Values the
header does not carry are filled in as H.265 infers them (PPS defaults, 0 or 1).
Usage: extract_slices.py STREAM > NAME.tsv
"""
import re
import subprocess
import sys

HEADER = ("nal tid first addr dep type poclsb nneg npos deltas used nlt numref0 numref1 listmod qpdelta "
          "sao_luma sao_chroma dbk_disabled beta tc lf_across tmvp col_l0 col_idx maxmerge "
          "wp_luma_denom wp_chroma_denom wp_l0 wp_l1 num_entry offsets hdrbytes").split()

LINE = re.compile(r"^\[trace_headers @ [0-9a-fx]+\] (\d+)\s+(\S+)\s+[01]+ = (-?\d+)$")
TITLE = re.compile(r"^\[trace_headers @ [0-9a-fx]+\] ([A-Za-z].*)$")


def units(trace):
    out = []
    cur = None
    for line in trace.splitlines():
        m = LINE.match(line)
        if m:
            if cur is not None:
                cur[1].append((m.group(2), int(m.group(3))))
                cur[2][0] = int(m.group(1)) + 1
            continue
        t = TITLE.match(line)
        if t:
            title = t.group(1).strip()
            if title in ("Sequence Parameter Set", "Picture Parameter Set", "Slice Segment Header",
                         "Video Parameter Set"):
                cur = (title, [], [0])
                out.append(cur)
            elif title.endswith("Supplemental Enhancement Information") or title.startswith("Access Unit"):
                cur = None
    return out


def first(fields, name, default=None):
    for n, v in fields:
        if n == name:
            return v
    return default


def main():
    trace = subprocess.run(["ffmpeg", "-hide_banner", "-i", sys.argv[1], "-c", "copy", "-bsf:v", "trace_headers",
                            "-f", "null", "-"], capture_output=True, text=True).stderr
    pps = {}
    print("\t".join(HEADER))
    for title, fields, endbit in units(trace):
        if title == "Picture Parameter Set":
            pps[first(fields, "pps_pic_parameter_set_id")] = dict(fields)
            continue
        if title != "Slice Segment Header":
            continue
        f = dict()
        for n, v in fields:
            f.setdefault(n, v)
        p = pps[f["slice_pic_parameter_set_id"]]
        nal = f["nal_unit_type"]
        dep = f.get("dependent_slice_segment_flag", 0)
        row = {"nal": nal, "tid": f["nuh_temporal_id_plus1"] - 1, "first": f["first_slice_segment_in_pic_flag"],
               "addr": f.get("slice_segment_address", 0), "dep": dep}
        if not dep:
            stype = f["slice_type"]
            row["type"] = stype
            row["poclsb"] = f.get("slice_pic_order_cnt_lsb", 0)
            if f.get("inter_ref_pic_set_prediction_flag", 0) or f.get("short_term_ref_pic_set_sps_flag", 0):
                sys.exit("sets from the SPS or inter-predicted sets are not handled by this script")
            nneg = f.get("num_negative_pics", 0)
            npos = f.get("num_positive_pics", 0)
            deltas, used = [], []
            d = 0
            for i in range(nneg):
                d -= f["delta_poc_s0_minus1[%d]" % i] + 1
                deltas.append(d)
                used.append(f["used_by_curr_pic_s0_flag[%d]" % i])
            d = 0
            for i in range(npos):
                d += f["delta_poc_s1_minus1[%d]" % i] + 1
                deltas.append(d)
                used.append(f["used_by_curr_pic_s1_flag[%d]" % i])
            row.update(nneg=nneg, npos=npos, deltas=",".join(map(str, deltas)) or "-",
                       used=",".join(map(str, used)) or "-",
                       nlt=f.get("num_long_term_sps", 0) + f.get("num_long_term_pics", 0))
            if stype == 2:
                n0 = n1 = 0
            elif f.get("num_ref_idx_active_override_flag", 0):
                n0 = f["num_ref_idx_l0_active_minus1"] + 1
                n1 = f["num_ref_idx_l1_active_minus1"] + 1 if stype == 0 else 0
            else:
                n0 = p["num_ref_idx_l0_default_active_minus1"] + 1
                n1 = p["num_ref_idx_l1_default_active_minus1"] + 1 if stype == 0 else 0
            row.update(numref0=n0, numref1=n1,
                       listmod="%d%d" % (f.get("ref_pic_list_modification_flag_l0", 0),
                                         f.get("ref_pic_list_modification_flag_l1", 0)),
                       qpdelta=f["slice_qp_delta"], sao_luma=f.get("slice_sao_luma_flag", 0),
                       sao_chroma=f.get("slice_sao_chroma_flag", 0))
            if p.get("deblocking_filter_control_present_flag", 0):
                if f.get("deblocking_filter_override_flag", 0):
                    dis = f.get("slice_deblocking_filter_disabled_flag", 0)
                    beta = f.get("slice_beta_offset_div2", 0) if not dis else p.get("pps_beta_offset_div2", 0)
                    tc = f.get("slice_tc_offset_div2", 0) if not dis else p.get("pps_tc_offset_div2", 0)
                else:
                    dis = p.get("pps_deblocking_filter_disabled_flag", 0)
                    beta = p.get("pps_beta_offset_div2", 0)
                    tc = p.get("pps_tc_offset_div2", 0)
            else:
                dis, beta, tc = 0, 0, 0
            row.update(dbk_disabled=dis, beta=beta, tc=tc,
                       lf_across=f.get("slice_loop_filter_across_slices_enabled_flag",
                                       p["pps_loop_filter_across_slices_enabled_flag"]))
            tmvp = f.get("slice_temporal_mvp_enabled_flag", 0)
            row.update(tmvp=tmvp, col_l0=f.get("collocated_from_l0_flag", 1), col_idx=f.get("collocated_ref_idx", 0),
                       maxmerge=(5 - f["five_minus_max_num_merge_cand"]) if stype != 2 else "-")
            if "luma_log2_weight_denom" in f:
                ld = f["luma_log2_weight_denom"]
                cd = ld + f["delta_chroma_log2_weight_denom"]
                wps = []
                for l, n in ((0, n0), (1, n1)):
                    items = []
                    for i in range(n):
                        lf = f.get("luma_weight_l%d_flag[%d]" % (l, i), 0)
                        if lf:
                            items.append("%d:%d" % ((1 << ld) + f["delta_luma_weight_l%d[%d]" % (l, i)],
                                                    f["luma_offset_l%d[%d]" % (l, i)]))
                        else:
                            items.append("-")
                    wps.append(",".join(items) or "-")
                row.update(wp_luma_denom=ld, wp_chroma_denom=cd, wp_l0=wps[0], wp_l1=wps[1])
        n = f.get("num_entry_point_offsets", 0)
        row["num_entry"] = n
        row["offsets"] = ",".join(str(f["entry_point_offset_minus1[%d]" % i] + 1) for i in range(n)) or "-"
        assert endbit[0] % 8 == 0
        row["hdrbytes"] = endbit[0] // 8
        print("\t".join(str(row.get(h, "-")) for h in HEADER))


main()
