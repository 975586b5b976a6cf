/** Plain pages for the OAuth steps and the index: no script, one small style sheet. */
export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

/** A template tag that escapes every interpolated value unless it is already `Markup`. */
export class Markup {
  constructor(readonly html: string) {}
}

export function h(strings: TemplateStringsArray, ...values: unknown[]): Markup {
  let out = strings[0] ?? '';
  values.forEach((value, index) => {
    const parts = Array.isArray(value) ? value : [value];
    for (const part of parts) {
      out += part instanceof Markup ? part.html : escapeHtml(String(part ?? ''));
    }
    out += strings[index + 1] ?? '';
  });
  return new Markup(out);
}

const STYLE = `
body{margin:0;min-height:100vh;display:grid;place-items:center;background:#0b0a10;color:#a79fbe;
font:15px/1.5 system-ui,sans-serif}
main{background:#15131d;border-radius:18px;padding:32px;max-width:520px;width:calc(100% - 48px)}
h1{color:#f5f2ff;font-size:22px;margin:0 0 12px}
label{display:block;margin:12px 0 4px}
input{width:100%;box-sizing:border-box;padding:8px 10px;border-radius:8px;border:1px solid #3a3450;
background:#0b0a10;color:#f5f2ff}
.actions{display:flex;gap:12px;margin-top:20px}
button{padding:10px 18px;border-radius:10px;border:0;font-weight:600;cursor:pointer}
.primary{background:#7c5cff;color:#fff}.secondary{background:#2a2638;color:#f5f2ff}
.note{font-size:13px;opacity:.8}a{color:#b6a8ff}code{color:#f5f2ff;word-break:break-all}
li{margin:6px 0}`;

export function page(title: string, body: Markup): string {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>
<meta name="viewport" content="width=device-width, initial-scale=1"><style>${STYLE}</style></head>
<body><main>${body.html}</main></body></html>`;
}

export function notice(title: string, message: string): string {
  return page(title, h`<h1>${title}</h1><p>${message}</p>`);
}
