/**
 * Attributes of the drag-region convention (styles/base.css): spread `dragRegion` on an area the
 * user moves the frameless window by, and `noDrag` on areas inside one that must keep the mouse
 * (dialogs, toast stacks, scrolling content).
 */
export const dragRegion = { 'data-drag-region': '' } as const;
export const noDrag = { 'data-no-drag': '' } as const;
