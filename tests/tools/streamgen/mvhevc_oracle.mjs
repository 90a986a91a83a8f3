// Decodes a two-view MV-HEVC stream with libavcodec (node-av), every view
// (view_ids = -1), and writes one raw I420 file per view id: <prefix>_view<id>.yuv.
import { AVERROR_EOF, AVMEDIA_TYPE_VIDEO, AV_FRAME_DATA_VIEW_ID } from 'node-av/constants';
import { Codec, CodecContext, Dictionary, FormatContext, Frame, InputFormat, Packet } from 'node-av/lib';
import fs from 'fs';
import crypto from 'crypto';

const [,, input, prefix] = process.argv;
const fmt = new FormatContext();
let ret = await fmt.openInput(input, InputFormat.findInputFormat('hevc'));
if (ret < 0) throw new Error('open ' + ret);
await fmt.findStreamInfo();
const idx = fmt.findBestStream(AVMEDIA_TYPE_VIDEO);
const st = fmt.streams[idx];
const codec = Codec.findDecoder(st.codecpar.codecId);
const ctx = new CodecContext();
ctx.allocContext3(codec);
ctx.parametersToContext(st.codecpar);
ret = await ctx.open2(codec, Dictionary.fromObject({ view_ids: '-1', threads: '1' }));
if (ret < 0) throw new Error('open2 ' + ret);
const views = new Map();
const pkt = new Packet(); pkt.alloc();
const frame = new Frame(); frame.alloc();
function take(f) {
  const sd = f.getSideData(AV_FRAME_DATA_VIEW_ID);
  const viewId = sd ? sd.readInt32LE(0) : -1;
  const w = f.width, h = f.height;
  const parts = [];
  for (let p = 0; p < 3; p++) {
    const pw = p ? w >> 1 : w, ph = p ? h >> 1 : h;
    const ls = f.linesize[p], d = f.data[p];
    for (let y = 0; y < ph; y++) parts.push(d.subarray(y * ls, y * ls + pw));
  }
  if (!views.has(viewId)) views.set(viewId, []);
  views.get(viewId).push(Buffer.concat(parts));
}
async function drain() {
  while (true) {
    const r = await ctx.receiveFrame(frame);
    if (r < 0) return r;
    take(frame);
    frame.unref();
  }
}
while ((await fmt.readFrame(pkt)) >= 0) {
  if (pkt.streamIndex === idx) { await ctx.sendPacket(pkt); await drain(); }
  pkt.unref();
}
await ctx.sendPacket(null);
await drain();
for (const [viewId, frames] of [...views.entries()].sort((a, b) => a[0] - b[0])) {
  const buf = Buffer.concat(frames);
  fs.writeFileSync(`${prefix}_view${viewId}.yuv`, buf);
  console.log(`view_id ${viewId} frames ${frames.length} md5 ${crypto.createHash('md5').update(buf).digest('hex')}`);
}
