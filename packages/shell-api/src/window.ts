/**
 * The window plugin: operations on a shell window named by its label. Sizes and positions go to the
 * shell in logical units (or physical pixels, which it divides by the window's scale factor).
 */
import { invoke, type InvokeArgs } from './transport';

export type Size = { Logical: { width: number; height: number } } | { Physical: { width: number; height: number } };
export type Position = { Logical: { x: number; y: number } } | { Physical: { x: number; y: number } };

export const logicalSize = (width: number, height: number): Size => ({ Logical: { width, height } });
export const physicalSize = (width: number, height: number): Size => ({ Physical: { width, height } });
export const logicalPosition = (x: number, y: number): Position => ({ Logical: { x, y } });
export const physicalPosition = (x: number, y: number): Position => ({ Physical: { x, y } });

/** A display, measured in physical pixels. */
export interface Monitor {
  name: string | null;
  size: { width: number; height: number };
  position: { x: number; y: number };
  scaleFactor: number;
}

export interface ShellWindow {
  readonly label: string;
  startDragging(): Promise<void>;
  close(): Promise<void>;
  minimize(): Promise<void>;
  maximize(): Promise<void>;
  center(): Promise<void>;
  show(): Promise<void>;
  setFocus(): Promise<void>;
  setSize(size: Size): Promise<void>;
  setPosition(position: Position): Promise<void>;
  setAlwaysOnTop(onTop: boolean): Promise<void>;
  setSkipTaskbar(skip: boolean): Promise<void>;
  setResizable(resizable: boolean): Promise<void>;
  setDecorations(decorations: boolean): Promise<void>;
  /** The monitor the window is on, or null when the display reports none. */
  currentMonitor(): Promise<Monitor | null>;
}

/** The window labelled `label` (the web client runs in `main`). */
export function shellWindow(label: string): ShellWindow {
  const call = <T = void>(command: string, extra: InvokeArgs = {}) =>
    invoke<T>(`plugin:window|${command}`, { label, ...extra });
  return {
    label,
    startDragging: () => call('start_dragging'),
    close: () => call('close'),
    minimize: () => call('minimize'),
    maximize: () => call('maximize'),
    center: () => call('center'),
    show: () => call('show'),
    setFocus: () => call('set_focus'),
    setSize: (size) => call('set_size', { value: size }),
    setPosition: (position) => call('set_position', { value: position }),
    setAlwaysOnTop: (onTop) => call('set_always_on_top', { value: onTop }),
    setSkipTaskbar: (skip) => call('set_skip_taskbar', { value: skip }),
    setResizable: (resizable) => call('set_resizable', { value: resizable }),
    setDecorations: (decorations) => call('set_decorations', { value: decorations }),
    currentMonitor: () => call<Monitor | null>('current_monitor'),
  };
}

/** The labels of every open shell window. */
export function getAllWindows(): Promise<string[]> {
  return invoke<string[]>('plugin:window|get_all_windows');
}
