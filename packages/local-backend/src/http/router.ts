/** Method-and-path routing with `:name` parameters, the form the contracts' path constants use. */
export type Method = 'GET' | 'POST' | 'PUT' | 'DELETE';

export interface RouteDef<H> {
  method: Method;
  path: string;
  handler: H;
}

interface Compiled<H> extends RouteDef<H> {
  pattern: RegExp;
  names: string[];
}

export type Match<H> =
  | { kind: 'found'; handler: H; params: Record<string, string> }
  | { kind: 'wrong-method'; allow: Method[] }
  | { kind: 'none' };

function compile<H>(route: RouteDef<H>): Compiled<H> {
  const names: string[] = [];
  const source = route.path
    .split('/')
    .map((segment) => {
      if (!segment.startsWith(':')) return segment.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
      names.push(segment.slice(1));
      return '([^/]+)';
    })
    .join('/');
  return { ...route, pattern: new RegExp(`^${source}$`), names };
}

export class Router<H> {
  private readonly routes: Compiled<H>[];

  constructor(routes: RouteDef<H>[]) {
    this.routes = routes.map(compile);
  }

  /** `pathname` must be the raw path: parameters are percent-decoded here, one segment at a time. */
  match(method: string, pathname: string): Match<H> {
    const allow: Method[] = [];
    for (const route of this.routes) {
      const found = route.pattern.exec(pathname);
      if (!found) continue;
      if (route.method !== method) {
        allow.push(route.method);
        continue;
      }
      const params: Record<string, string> = {};
      route.names.forEach((name, index) => {
        params[name] = decodeURIComponent(found[index + 1] ?? '');
      });
      return { kind: 'found', handler: route.handler, params };
    }
    return allow.length > 0 ? { kind: 'wrong-method', allow } : { kind: 'none' };
  }
}
