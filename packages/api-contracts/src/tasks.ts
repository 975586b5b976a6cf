/** Creating tasks in a connected tool and the history of created tasks. */
import { integrationTypeSchema, nonEmptyText, taskSourceSchema } from './common.js';
import { dataOrTopLevel } from './envelope.js';
import { TaskSchema } from './records.js';
import { z } from './zod.js';

export const CREATE_INTEGRATION_TASK_PATH = '/api/tasks/create-integration';
/**
 * Pass-through: besides the members below a parsed task carries each tool's own fields (priority,
 * tags, issue type ...), which the backend hands on to the tool.
 */
export const CreateIntegrationTaskSchema = z.looseObject({
  integrationType: integrationTypeSchema,
  containerId: z.string().optional().default(''),
  containerName: z.string().optional(),
  title: nonEmptyText('Task title is required'),
  description: z.string().optional(),
  startDate: z.string().optional(),
  dueDate: z.string().optional(),
  assignee: z.string().optional(),
  subtasks: z.array(nonEmptyText('Subtask title is required')).optional(),
});
export const CreateIntegrationTaskResponseSchema = dataOrTopLevel({ url: z.string().optional() });

export const TASKS_LIST_PATH = '/api/tasks';
export const TasksListQuerySchema = z.object({
  cursor: z.string().optional(),
  limit: z.coerce.number().int().min(1).max(100).default(50),
  source: taskSourceSchema.optional(),
  integrationType: z.string().optional(),
  q: z.string().optional(),
  since: z.string().optional(),
  /** By creation time. */
  sort: z.enum(['asc', 'desc']).default('desc'),
});
export const TasksListResponseSchema = z.object({
  success: z.literal(true),
  data: z.array(TaskSchema),
  /** null on the last page. */
  nextCursor: z.string().nullable(),
});

export const TASKS_FACETS_PATH = '/api/tasks/facets';
const facetCount = z.number().int().min(0);
/** Only values with at least one task that is not deleted. */
export const TasksFacetsResponseSchema = z.object({
  sources: z.array(z.object({ value: taskSourceSchema, count: facetCount })),
  integrationTypes: z.array(z.object({ value: z.string(), count: facetCount })),
});

export const TASK_DETAIL_PATH = '/api/tasks/:id';
export const TaskIdParamsSchema = z.object({ id: nonEmptyText('Task ID is required') });
export const TaskDeleteQuerySchema = z.object({
  /** Also delete the task in the tool it was created in. */
  deleteInTool: z
    .enum(['true', 'false'])
    .optional()
    .transform((flag) => flag === 'true'),
});
export const TaskUpdateSchema = z.strictObject({
  title: nonEmptyText('Task title is required').optional(),
  description: z.string().nullish(),
  dueDate: z.string().nullish(),
});
