import { configure } from '@testing-library/react';
import { vi } from 'vitest';

// Waits for the page to show something follow its state; on a loaded machine the default second is
// not always enough for a render (or a module's first import), so they are bounded generously
// instead. vitest has no setting for its own waitFor's bound, so its default is raised here.
const WAIT_BOUND_MS = 10_000;
configure({ asyncUtilTimeout: WAIT_BOUND_MS });
const waitFor = vi.waitFor;
vi.waitFor = (callback, options) =>
  waitFor(callback, typeof options === 'number' ? options : { timeout: WAIT_BOUND_MS, ...options });
