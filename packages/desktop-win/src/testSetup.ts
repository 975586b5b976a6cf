import { configure } from '@testing-library/react';

// Waits for the page to show something follow its state; on a loaded machine the default second is
// not always enough for a render, so they are bounded generously instead.
configure({ asyncUtilTimeout: 10_000 });
