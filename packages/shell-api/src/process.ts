/** The process plugin: ending the program, or starting it afresh (after an update). */
import { invoke } from './transport';

/** Ends the program with `code` (0 to 255). */
export function exit(code = 0): Promise<void> {
  return invoke<void>('plugin:process|exit', { code });
}

/** Ends the program and starts its program file again with the same arguments. */
export function relaunch(): Promise<void> {
  return invoke<void>('plugin:process|restart');
}
