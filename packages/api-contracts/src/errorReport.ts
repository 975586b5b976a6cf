/** Client error reports for deployments without a crash-reporting service. */
import { sessionSourceSchema } from './common.js';
import { z } from './zod.js';

export const ERROR_REPORT_PATH = '/api/errors';
export const ErrorReportSchema = z.object({
  message: z.string().min(1).max(2000),
  stack: z.string().max(20000).optional(),
  source: sessionSourceSchema.optional(),
  context: z.record(z.string(), z.unknown()).optional(),
});
