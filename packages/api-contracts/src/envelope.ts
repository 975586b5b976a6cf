import { z } from './zod.js';

/**
 * An answer whose payload may sit in `data` or at the top level: clients take `data` when present
 * and the whole body otherwise.
 */
export function dataOrTopLevel<Shape extends z.core.$ZodLooseShape>(shape: Shape) {
  const payload = z.object(shape);
  return payload.extend({ success: z.boolean().optional(), data: payload.optional() });
}
