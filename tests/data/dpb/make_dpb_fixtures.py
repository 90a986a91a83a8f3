#!/usr/bin/env python3
"""Makes the DPB fixtures of this folder (run once; the outputs are committed).

x265 codes intra pictures (I slices in TRAIL_R pictures after the first IDR). The SPS is
then rewritten (its level, DPB size and reorder count, and a single short-term reference
picture set with no picture), and so are the slice headers, which take that empty set
instead of their own: the pictures reference nothing, so that one picture buffer is all
the stream needs while the SPS declares more. The slice data stay as coded.

    make_dpb_fixtures.py OUTDIR      (needs x265 3.5)
"""
import os
import subprocess
import sys
import tempfile


class BitReader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def u(self, n):
        v = 0
        for _ in range(n):
            v = (v << 1) | ((self.data[self.pos >> 3] >> (7 - (self.pos & 7))) & 1)
            self.pos += 1
        return v

    def ue(self):
        zeros = 0
        while self.u(1) == 0:
            zeros += 1
        return (1 << zeros) - 1 + self.u(zeros)


class BitWriter:
    def __init__(self):
        self.bits = []

    def u(self, n, v):
        self.bits += [(v >> (n - 1 - i)) & 1 for i in range(n)]

    def ue(self, v):
        n = (v + 1).bit_length()
        self.u(n - 1, 0)
        self.u(n, v + 1)

    def copy(self, r, end):
        while r.pos < end:
            self.u(1, r.u(1))

    def bytes(self):
        assert len(self.bits) % 8 == 0
        return bytes(int("".join(map(str, self.bits[i:i + 8])), 2) for i in range(0, len(self.bits), 8))


def unescape(nal):
    out, zeros = bytearray(), 0
    for b in nal:
        if zeros >= 2 and b == 3:
            zeros = 0
            continue
        out.append(b)
        zeros = zeros + 1 if b == 0 else 0
    return bytes(out)


def escape(rbsp):
    out, zeros = bytearray(), 0
    for b in rbsp:
        if zeros >= 2 and b <= 3:
            out.append(3)
            zeros = 0
        out.append(b)
        zeros = zeros + 1 if b == 0 else 0
    return bytes(out)


def rewrite_sps(rbsp, level_idc, dpb_size, reorder):
    """The SPS RBSP (after the 2-byte NAL header) with the new values and a single, empty
    short-term reference picture set; also the SPS fields that slice headers depend on."""
    r, w = BitReader(rbsp), BitWriter()
    sps = {}
    w.u(4, r.u(4))  # sps_video_parameter_set_id
    max_sub_layers_minus1 = r.u(3)
    assert max_sub_layers_minus1 == 0
    w.u(3, 0)
    w.u(1, r.u(1))  # sps_temporal_id_nesting_flag
    w.copy(r, r.pos + 88)  # general profile fields
    r.u(8)
    w.u(8, level_idc)  # general_level_idc
    w.ue(r.ue())  # sps_seq_parameter_set_id
    chroma_format_idc = r.ue()
    assert chroma_format_idc == 1
    w.ue(chroma_format_idc)
    for _ in range(2):  # pic_width_in_luma_samples, pic_height_in_luma_samples
        w.ue(r.ue())
    conf = r.u(1)
    w.u(1, conf)
    for _ in range(4 if conf else 0):
        w.ue(r.ue())
    w.ue(r.ue()), w.ue(r.ue())  # bit depths
    sps["log2_max_poc_lsb"] = r.ue() + 4
    w.ue(sps["log2_max_poc_lsb"] - 4)
    w.u(1, r.u(1))  # sps_sub_layer_ordering_info_present_flag
    r.ue(), r.ue()
    w.ue(dpb_size - 1)
    w.ue(reorder)
    w.ue(r.ue())  # sps_max_latency_increase_plus1
    for _ in range(6):  # coding and transform block sizes and depths
        w.ue(r.ue())
    assert r.u(1) == 0  # scaling_list_enabled_flag
    w.u(1, 0)
    w.u(1, r.u(1))  # amp_enabled_flag
    sps["sao"] = r.u(1)
    w.u(1, sps["sao"])
    assert r.u(1) == 0  # pcm_enabled_flag
    w.u(1, 0)
    num_sets = r.ue()
    num_delta_pocs = []
    for i in range(num_sets):
        inter = r.u(1) if i != 0 else 0
        if inter:
            r.u(1), r.ue()  # delta_rps_sign, abs_delta_rps_minus1
            n = 0
            for _ in range(num_delta_pocs[i - 1] + 1):
                used = r.u(1)
                use_delta = r.u(1) if not used else 1
                n += 1 if (used or use_delta) else 0
        else:
            neg, pos = r.ue(), r.ue()
            for _ in range(neg + pos):
                r.ue(), r.u(1)
            n = neg + pos
        num_delta_pocs.append(n)
    sps["num_short_term_ref_pic_sets"] = num_sets
    w.ue(1)  # one set, with no picture
    w.ue(0), w.ue(0)
    sps["long_term_ref_pics_present"] = r.u(1)
    assert sps["long_term_ref_pics_present"] == 0
    w.u(1, 0)
    sps["temporal_mvp"] = r.u(1)
    w.u(1, sps["temporal_mvp"])
    stop = len(rbsp) * 8 - 1  # rbsp_stop_one_bit: the last 1 bit
    while (rbsp[stop >> 3] >> (7 - (stop & 7))) & 1 == 0:
        stop -= 1
    w.copy(r, stop)  # the rest, up to rbsp_trailing_bits
    w.u(1, 1)
    while len(w.bits) % 8:
        w.u(1, 0)
    return w.bytes(), sps


def parse_pps(rbsp):
    r = BitReader(rbsp)
    pps = {}
    r.ue(), r.ue()  # pps_pic_parameter_set_id, pps_seq_parameter_set_id
    pps["dependent_slices"] = r.u(1)
    pps["output_flag_present"] = r.u(1)
    pps["extra_bits"] = r.u(3)
    r.u(1), r.u(1)  # sign_data_hiding_enabled_flag, cabac_init_present_flag
    r.ue(), r.ue()  # num_ref_idx_l0/l1_default_active_minus1
    r.ue()  # init_qp_minus26 (se: only its length matters)
    r.u(1), r.u(1)  # constrained_intra_pred_flag, transform_skip_enabled_flag
    if r.u(1):  # cu_qp_delta_enabled_flag
        r.ue()
    r.ue(), r.ue()  # pps_cb_qp_offset, pps_cr_qp_offset
    pps["slice_chroma_qp_offsets"] = r.u(1)
    r.u(1), r.u(1), r.u(1)  # weighted_pred_flag, weighted_bipred_flag, transquant_bypass_enabled_flag
    assert r.u(1) == 0 and r.u(1) == 0  # tiles_enabled_flag, entropy_coding_sync_enabled_flag
    pps["loop_filter_across_slices"] = r.u(1)
    pps["deblocking_override_enabled"] = pps["deblocking_disabled"] = 0
    if r.u(1):  # deblocking_filter_control_present_flag
        pps["deblocking_override_enabled"] = r.u(1)
        pps["deblocking_disabled"] = r.u(1)
        if not pps["deblocking_disabled"]:
            r.ue(), r.ue()
    assert r.u(1) == 0  # pps_scaling_list_data_present_flag
    r.u(1), r.ue()  # lists_modification_present_flag, log2_parallel_merge_level_minus2
    pps["header_extension"] = r.u(1)
    return pps


def rewrite_intra_slice(rbsp, nal_type, sps, pps):
    """The RBSP of an I slice of a non-IRAP picture, its reference picture set replaced by
    the SPS's empty one."""
    r, w = BitReader(rbsp), BitWriter()
    first = r.u(1)
    assert first == 1 and nal_type < 16
    w.u(1, 1)
    w.ue(r.ue())  # slice_pic_parameter_set_id
    w.copy(r, r.pos + pps["extra_bits"])
    slice_type = r.ue()
    assert slice_type == 2
    w.ue(slice_type)
    if pps["output_flag_present"]:
        w.u(1, r.u(1))
    w.u(sps["log2_max_poc_lsb"], r.u(sps["log2_max_poc_lsb"]))
    if r.u(1) == 0:  # short_term_ref_pic_set_sps_flag
        idx = sps["num_short_term_ref_pic_sets"]
        inter = r.u(1) if idx != 0 else 0
        assert inter == 0
        neg, pos = r.ue(), r.ue()
        for _ in range(neg + pos):
            r.ue(), r.u(1)
    else:
        bits = (sps["num_short_term_ref_pic_sets"] - 1).bit_length()
        r.u(bits)
    w.u(1, 1)  # the SPS's set 0 (its index takes no bits)
    if sps["temporal_mvp"]:
        w.u(1, r.u(1))
    sao_luma = sao_chroma = 0
    if sps["sao"]:
        sao_luma, sao_chroma = r.u(1), r.u(1)
        w.u(1, sao_luma), w.u(1, sao_chroma)
    w.ue(r.ue())  # slice_qp_delta (se, copied as its code)
    if pps["slice_chroma_qp_offsets"]:
        w.ue(r.ue()), w.ue(r.ue())
    disabled = pps["deblocking_disabled"]
    if pps["deblocking_override_enabled"]:
        override = r.u(1)
        w.u(1, override)
        if override:
            disabled = r.u(1)
            w.u(1, disabled)
            if not disabled:
                w.ue(r.ue()), w.ue(r.ue())
    if pps["loop_filter_across_slices"] and (sao_luma or sao_chroma or not disabled):
        w.u(1, r.u(1))
    assert not pps["header_extension"]
    # byte_alignment(), then the slice data, unchanged
    assert r.u(1) == 1
    while r.pos % 8:
        assert r.u(1) == 0
    w.u(1, 1)
    while len(w.bits) % 8:
        w.u(1, 0)
    return w.bytes() + rbsp[r.pos // 8:]


def rewrite_stream(data, level_idc, dpb_size, reorder):
    starts = []
    i = data.find(b"\x00\x00\x01")
    while i >= 0:
        starts.append(i)
        i = data.find(b"\x00\x00\x01", i + 3)
    out = bytearray(data[:starts[0]])
    sps = pps = None
    for k, s in enumerate(starts):
        end = starts[k + 1] if k + 1 < len(starts) else len(data)
        while end > s + 3 and data[end - 1] == 0 and k + 1 < len(starts):
            end -= 1
        nal = data[s + 3:end]
        nal_type = (nal[0] >> 1) & 63
        if nal_type == 33:
            rbsp, sps = rewrite_sps(unescape(nal[2:]), level_idc, dpb_size, reorder)
            nal = nal[:2] + escape(rbsp)
        elif nal_type == 34:
            pps = parse_pps(unescape(nal[2:]))
        elif nal_type < 16:
            nal = nal[:2] + escape(rewrite_intra_slice(unescape(nal[2:]), nal_type, sps, pps))
        out += b"\x00\x00\x00\x01" + nal
    return bytes(out)


def make(outdir, name, width, height, frames, level, level_idc, dpb_size, reorder):
    with tempfile.TemporaryDirectory() as tmp:
        yuv = os.path.join(tmp, "in.yuv")
        with open(yuv, "wb") as f:
            for n in range(frames):
                f.write(bytes([(96 + 16 * n) & 0xff]) * (width * height) + bytes([128]) * (width * height // 2))
        qp = os.path.join(tmp, "q.txt")
        with open(qp, "w") as f:
            f.write("".join("%d %s\n" % (n, "I" if n == 0 else "i") for n in range(frames)))
        hevc = os.path.join(tmp, "out.hevc")
        subprocess.run(["x265", "--input", yuv, "--input-res", "%dx%d" % (width, height), "--fps", "25",
                        "--frames", str(frames), "--preset", "ultrafast", "--keyint", "1000", "--bframes", "0",
                        "--ref", "1", "--no-wpp", "--qpfile", qp, "--level-idc", level, "--no-info", "--hash", "1",
                        "--log-level", "error", "-o", hevc], check=True)
        data = open(hevc, "rb").read()
    open(os.path.join(outdir, name), "wb").write(rewrite_stream(data, level_idc, dpb_size, reorder))


if __name__ == "__main__":
    outdir = sys.argv[1]
    # 8192x4352, level 6.2 (MaxDpbSize 6), declared DPB size 6, no reordering: one picture
    # buffer is all it needs.
    make(outdir, "intra_8192x4352_l62_dpb6.hevc", 8192, 4352, 3, "6.2", 186, 6, 0)
    # 192x192 at level 1 (MaxLumaPs 36864, so MaxDpbSize 6), declaring a DPB of 16 and 15
    # pictures of reordering: the level, not the SPS, bounds the buffer.
    make(outdir, "intra_192x192_l1_dpb16.hevc", 192, 192, 12, "2", 30, 16, 15)
