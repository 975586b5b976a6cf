import { describe, expect, it } from 'vitest';
import { DIALOG_FOCUSABLE, MODAL_FOCUSABLE, focusableIn } from './useFocusTrap';

function fixture(html: string): HTMLElement {
  const root = document.createElement('div');
  root.innerHTML = html;
  return root;
}

const MARKUP = `
  <a href="/x" id="link">link</a>
  <a id="bare">no address</a>
  <button id="button">b</button>
  <button id="disabled" disabled>d</button>
  <button id="untabbable" tabindex="-1">u</button>
  <input id="text" />
  <input id="hidden" type="hidden" />
  <input id="off" disabled />
  <select id="select"></select>
  <textarea id="area-text"></textarea>
  <textarea id="area-off" disabled></textarea>
  <div id="tabbable" tabindex="0"></div>
  <fieldset id="disabled-tabbable" tabindex="0" disabled></fieldset>
  <map name="m"><area id="map-area" href="/y" alt="a" /></map>
`;

describe('focusableIn', () => {
  it.each([
    ['the confirmation dialog', DIALOG_FOCUSABLE, ['link', 'button', 'text', 'select', 'area-text', 'tabbable']],
    ['the framed modal', MODAL_FOCUSABLE, ['link', 'button', 'text', 'select', 'area-text', 'tabbable', 'map-area']],
  ])('finds what %s can focus, in document order', (_name, selector, ids) => {
    expect(focusableIn(fixture(MARKUP), selector).map((el) => el.id)).toEqual(ids);
  });
});
