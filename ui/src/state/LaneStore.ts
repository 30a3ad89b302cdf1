// Band and lane quantification of one blot or gel image.
import { Store } from './Store';

export interface LaneState {
  image: { name: string; sha256: string; width: number; height: number; refused?: string } | null;
  spec: unknown;
  result: unknown;
  error: string | null;
  busy: boolean;
}

export class LaneStore extends Store<LaneState> {
  constructor() {
    super({ image: null, spec: null, result: null, error: null, busy: false });
  }

  setImage(image: LaneState['image'], spec: unknown = null) {
    this.update({ image, spec, result: null, error: null });
  }
  closeImage() {
    this.update({ image: null, spec: null, result: null, error: null });
  }
  setSpec(spec: unknown) {
    this.update({ spec });
  }
  setResult(result: unknown, error: string | null) {
    this.update({ result, error });
  }
  setBusy(busy: boolean) {
    this.update({ busy });
  }
}
