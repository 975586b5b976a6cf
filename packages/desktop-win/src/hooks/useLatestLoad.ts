import { useEffect, useState } from 'react';
import { createLatestLoad, type LatestLoad, type LatestLoadOptions } from '../lib/latestLoad';

/** A `LatestLoad` for the component's lifetime: leaving supersedes (and aborts) its loads. */
export function useLatestLoad(options?: LatestLoadOptions): LatestLoad {
  const [loads] = useState(() => createLatestLoad(options));
  useEffect(() => () => loads.supersede(), [loads]);
  return loads;
}
