/**
 * The window-surface convention (styles/base.css): the shell shows only the elements carrying
 * `windowSurface` (each its border box with its corner radius) and cuts the rest of the window
 * away. Spread it on every panel that draws the window's visible outline: the signed-in panel, the
 * sign-in card's frame, the HUD's disc and chips, and the toasts that may lie outside them.
 */
export const windowSurface = { 'data-window-surface': '' } as const;

/**
 * Holds the window's shape while the page changes layout with the window's size: until the new
 * layout has rendered, the page draws the one it leaves at the other's size, and its outline must
 * not reach the window.
 */
export function holdWindowSurfaces(hold: boolean): void {
  document.documentElement.toggleAttribute('data-window-switching', hold);
}
