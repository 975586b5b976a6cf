/**
 * The one door through which this package reaches zod.
 *
 * The desktop client runs under a content security policy without `unsafe-eval`. Unless jitless mode
 * is on, zod probes `new Function('')` when it builds an object schema, and the webview reports even a
 * caught probe as a policy violation. Every module here imports `z` from this file, so the setting is
 * in place before the first schema of the package exists, whichever export a consumer imports first.
 * The setting is zod-wide: it also covers the consumer's own schemas built afterwards, and it costs
 * the backend only the compiled fast path of object parsing.
 */
import { z } from 'zod';

z.config({ jitless: true });

export { z };
