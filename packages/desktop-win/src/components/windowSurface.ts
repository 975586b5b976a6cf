/**
 * The window-surface convention (styles/base.css): the shell shows only the elements carrying
 * `windowSurface` (each its border box with its corner radius) and cuts the rest of the window
 * away. Spread it on every panel that draws the window's visible outline: the signed-in panel, the
 * sign-in card's frame, the HUD's disc and chips, and the toasts that may lie outside them.
 */
export const windowSurface = { 'data-window-surface': '' } as const;
