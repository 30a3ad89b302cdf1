import { describe, expect, it } from 'vitest';
import { decodeEnvelope, encodeEnvelope, EnvelopeError } from './envelope';

function envelope(json: unknown, ...buffers: number[][]): Uint8Array {
  const text = new TextEncoder().encode(JSON.stringify(json));
  const bytes = [...buffers.flat()];
  const out = new Uint8Array(4 + text.length + bytes.length);
  new DataView(out.buffer).setUint32(0, text.length, true);
  out.set(text, 4);
  out.set(bytes, 4 + text.length);
  return out;
}

describe('envelope', () => {
  it('lays out length, JSON and buffers as the host expects', () => {
    const out = encodeEnvelope({ id: 3, kind: 'verify', files: [{ name: '图.png', bytes: new Uint8Array([1, 2]) }, { name: 'b', bytes: new Uint8Array([9]) }] });
    const length = new DataView(out.buffer).getUint32(0, true);
    expect(JSON.parse(new TextDecoder().decode(out.subarray(4, 4 + length)))).toEqual({
      id: 3,
      kind: 'verify',
      files: [{ name: '图.png', bytes: { $buffer: 0 } }, { name: 'b', bytes: { $buffer: 1 } }],
      buffers: [2, 1],
    });
    expect([...out.subarray(4 + length)]).toEqual([1, 2, 9]);
  });

  it('round-trips nested buffers, and decoded buffers view the received bytes', () => {
    const message = { id: 1, ok: true, result: { rgba: new Uint8Array([0, 255, 7, 1]), files: [{ bytes: new Uint8Array(0) }] } };
    const wire = encodeEnvelope(message);
    const back = decodeEnvelope(wire) as typeof message;
    expect(back).toEqual(message);
    expect(back.result.rgba.buffer).toBe(wire.buffer);
  });

  it.each([
    ['too short', new Uint8Array([1, 0])],
    ['JSON past the end', envelope({}).subarray(0, 5)],
    ['buffer past the end', envelope({ buffers: [4], x: { $buffer: 0 } }, [1, 2])],
    ['unknown buffer', envelope({ buffers: [1], x: { $buffer: 1 } }, [1])],
    ['bad lengths', envelope({ buffers: [-1] })],
    ['bytes beyond the buffers', envelope({ buffers: [1] }, [1, 2])],
    ['not a record', envelope([1, 2])],
  ])('refuses %s', (_name, bytes) => {
    expect(() => decodeEnvelope(bytes)).toThrow(EnvelopeError);
  });
});
