/** What the preview page, its stand-in shell and the test agree on. */
import type { InvokeArgs } from '@quorvane/shell-api';

export const ERROR_MESSAGE = 'Something went wrong';
export const SUCCESS_MESSAGE = 'Task created';

export interface ShellCall {
  cmd: string;
  args: InvokeArgs;
}

declare global {
  interface Window {
    /** Every command the page sent to the stand-in shell, in order. */
    __quorvaneShellCalls?: ShellCall[];
  }
}
