// The page's frame: top bar, main area and notice bar.
import { NoticeBar } from './NoticeBar';
import { TopBar } from './TopBar';
import { Workspace } from './Workspace';

export function App() {
  return (
    <div className="app">
      <TopBar />
      <Workspace />
      <NoticeBar />
    </div>
  );
}
