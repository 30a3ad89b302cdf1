// The figure board: its plan, the last board render and the slot being edited.
import { Store } from './Store';

export interface BoardSlotRef {
  id: string;
  title: string;
}

export interface BoardState {
  plan: unknown;
  result: unknown;
  error: string | null;
  /** The slot whose figure is open in the generate tab. */
  editing: BoardSlotRef | null;
  linkReport: unknown;
}

export class BoardStore extends Store<BoardState> {
  constructor() {
    super({ plan: null, result: null, error: null, editing: null, linkReport: null });
  }

  setPlan(plan: unknown) {
    this.update({ plan });
  }
  setResult(result: unknown, error: string | null) {
    this.update({ result, error });
  }
  setEditing(editing: BoardSlotRef | null) {
    this.update({ editing });
  }
  setLinkReport(linkReport: unknown) {
    this.update({ linkReport });
  }
}
