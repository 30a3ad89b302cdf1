// The binary envelope between page and host: a 4-byte little-endian JSON length, the UTF-8
// JSON text, then the buffers back to back. Byte fields appear in the JSON as {"$buffer": i}
// and the top-level "buffers" key lists each buffer's length.

/** A decoded envelope is malformed. */
export class EnvelopeError extends Error {}

function isBufferRef(value: unknown): value is { $buffer: number } {
  return (
    value !== null &&
    typeof value === 'object' &&
    !Array.isArray(value) &&
    Object.keys(value).length === 1 &&
    typeof (value as { $buffer?: unknown }).$buffer === 'number'
  );
}

/** Encodes a message; every Uint8Array inside it travels as a buffer, never as text. */
export function encodeEnvelope(message: Record<string, unknown>): Uint8Array {
  const buffers: Uint8Array[] = [];
  const replace = (value: unknown): unknown => {
    if (value instanceof Uint8Array) {
      buffers.push(value);
      return { $buffer: buffers.length - 1 };
    }
    if (Array.isArray(value)) return value.map(replace);
    if (value !== null && typeof value === 'object') {
      return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, replace(v)]));
    }
    return value;
  };
  const body = replace(message) as Record<string, unknown>;
  body.buffers = buffers.map((b) => b.byteLength);
  const json = new TextEncoder().encode(JSON.stringify(body));
  const total = 4 + json.byteLength + buffers.reduce((n, b) => n + b.byteLength, 0);
  const out = new Uint8Array(total);
  new DataView(out.buffer).setUint32(0, json.byteLength, true);
  out.set(json, 4);
  let at = 4 + json.byteLength;
  for (const b of buffers) {
    out.set(b, at);
    at += b.byteLength;
  }
  return out;
}

/** Decodes an envelope; buffers become views on the received bytes, not copies. */
export function decodeEnvelope(bytes: Uint8Array): Record<string, unknown> {
  if (bytes.byteLength < 4) throw new EnvelopeError('envelope shorter than its length field');
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const jsonLength = view.getUint32(0, true);
  if (jsonLength > bytes.byteLength - 4) throw new EnvelopeError('envelope JSON runs past the end');
  let message: unknown;
  try {
    message = JSON.parse(new TextDecoder().decode(bytes.subarray(4, 4 + jsonLength)));
  } catch {
    throw new EnvelopeError('envelope JSON does not parse');
  }
  if (message === null || typeof message !== 'object' || Array.isArray(message)) {
    throw new EnvelopeError('envelope JSON is not a record');
  }
  const record = message as Record<string, unknown>;
  const lengths = record.buffers ?? [];
  if (!Array.isArray(lengths) || !lengths.every((n) => Number.isInteger(n) && n >= 0)) {
    throw new EnvelopeError('envelope buffer lengths are not a list of sizes');
  }
  const buffers: Uint8Array[] = [];
  let at = 4 + jsonLength;
  for (const n of lengths as number[]) {
    if (n > bytes.byteLength - at) throw new EnvelopeError('envelope buffers run past the end');
    buffers.push(bytes.subarray(at, at + n));
    at += n;
  }
  if (at !== bytes.byteLength) throw new EnvelopeError('envelope buffer lengths do not add up to its size');
  const restore = (value: unknown): unknown => {
    if (isBufferRef(value)) {
      const b = buffers[value.$buffer];
      if (!b) throw new EnvelopeError(`envelope names buffer ${value.$buffer}, which it lacks`);
      return b;
    }
    if (Array.isArray(value)) return value.map(restore);
    if (value !== null && typeof value === 'object') {
      return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, restore(v)]));
    }
    return value;
  };
  delete record.buffers;
  return restore(record) as Record<string, unknown>;
}
