/** Creating a task in a connected tool, and the history of created tasks. */
import { randomUUID } from 'node:crypto';
import {
  CREATE_INTEGRATION_TASK_PATH,
  CreateIntegrationTaskSchema,
  TASKS_FACETS_PATH,
  TASKS_LIST_PATH,
  TASK_SOURCES,
  TasksListQuerySchema,
  type Task,
  type TaskSource,
} from '../contracts.js';
import { clientSource, requireUser, validBody, validQuery, type Ctx, type Handler } from '../http/context.js';
import { HttpError, badRequest } from '../http/errors.js';
import { ok } from '../http/reply.js';
import type { RouteDef } from '../http/router.js';
import type { TaskRecord } from '../state/tasks.js';
import { TOOLS, containerId, containerName } from '../tools.js';
import { requireLiveConnection } from './integrationGuards.js';

/** The surface a task was created on, from the client header. */
function taskSource(ctx: Ctx): TaskSource {
  const source = clientSource(ctx);
  return TASK_SOURCES.find((candidate) => candidate === source) ?? 'unknown';
}

export function toWireTask(task: TaskRecord): Task & { status: TaskRecord['status'] } {
  return {
    id: task.id,
    title: task.title,
    description: task.description ?? null,
    notes: task.notes ?? null,
    integrationType: task.integrationType,
    integrationTaskUrl: task.integrationTaskUrl ?? null,
    externalUrl: task.externalUrl ?? null,
    projectName: task.projectName ?? null,
    dueDate: task.dueDate ?? null,
    source: task.source,
    createdAt: task.createdAt,
    status: task.status,
  };
}

const createTask: Handler = async (ctx) => {
  const user = requireUser(ctx);
  const body = await validBody(ctx, CreateIntegrationTaskSchema);
  const type = body.integrationType;
  const connection = requireLiveConnection(ctx, user, type);
  const { state } = ctx.app;
  const tool = TOOLS[type];
  // Without a destination the task goes where the tool's connection defaults to.
  const wantedId =
    body.containerId || connection.defaultProject || connection.savedResources[0]?.externalResourceId || '';
  const container = state.containers[type].find((candidate) => containerId(candidate) === wantedId);
  if (!container) {
    throw new HttpError(404, 'CONTAINER_NOT_FOUND', `That destination was not found in ${tool.name}`, {
      integrationType: type,
    });
  }
  const number = state.tasks.nextNumber();
  const url = tool.taskUrl(containerId(container), number);
  const task: TaskRecord = {
    id: randomUUID(),
    userId: user.id,
    title: body.title,
    description: body.description ?? null,
    notes: null,
    integrationType: type,
    integrationTaskUrl: url,
    externalUrl: url,
    projectName: body.containerName ?? containerName(container),
    dueDate: body.dueDate ?? null,
    source: taskSource(ctx),
    createdAt: ctx.app.nowIso(),
    status: 'success',
    fields: body,
  };
  state.tasks.add(task);
  return ok({ success: true, data: { ...toWireTask(task), url } }, 201);
};

const listTasks: Handler = (ctx) => {
  const user = requireUser(ctx);
  const query = validQuery(ctx, TasksListQuerySchema);
  const page = ctx.app.state.tasks.list(user.id, query);
  if (!page) throw badRequest('Invalid cursor', 'INVALID_CURSOR');
  return ok({ success: true, data: page.tasks.map(toWireTask), nextCursor: page.nextCursor });
};

const facets: Handler = (ctx) => {
  const user = requireUser(ctx);
  return ok({ success: true, data: ctx.app.state.tasks.facets(user.id) });
};

export const taskRoutes: RouteDef<Handler>[] = [
  { method: 'POST', path: CREATE_INTEGRATION_TASK_PATH, handler: createTask },
  { method: 'GET', path: TASKS_LIST_PATH, handler: listTasks },
  { method: 'GET', path: TASKS_FACETS_PATH, handler: facets },
];
