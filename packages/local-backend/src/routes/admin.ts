/**
 * Test controls under `/__admin/`, served only when the server was started with `admin: true`:
 * fault switches, the sent e-mails, the request journal, seeding users, connections, tasks and
 * transcriptions, the release manifest, token expiry, stream reconnects and a full reset.
 */
import { randomUUID } from 'node:crypto';
import { z } from 'zod';
import { TASK_SOURCES, emailSchema, integrationTypeSchema, passwordSchema } from '../contracts.js';
import { readJsonBody } from '../http/body.js';
import type { Ctx, Handler } from '../http/context.js';
import { HttpError, notFound } from '../http/errors.js';
import { ok } from '../http/reply.js';
import type { RouteDef } from '../http/router.js';
import { validate, type SchemaLike } from '../http/validate.js';
import { localProviderPage } from './oauthShared.js';
import { createState } from '../state/index.js';
import { hashPassword } from '../state/passwords.js';
import type { TaskRecord } from '../state/tasks.js';
import type { UserRecord } from '../state/users.js';
import { toWireUser } from '../state/users.js';
import { TOOLS, containerId } from '../tools.js';

const ADMIN_SOURCE = 'api';

async function body<T>(ctx: Ctx, schema: SchemaLike<T>): Promise<T> {
  return validate(schema, (await readJsonBody(ctx.req)) ?? {});
}

function userByEmail(ctx: Ctx, email: string): UserRecord {
  const user = ctx.app.state.users.byEmail(email);
  if (!user) throw notFound(`No user with the email ${email}`, 'USER_NOT_FOUND');
  return user;
}

const FaultSchema = z
  .object({
    method: z.string().min(1).default('*'),
    path: z.string().startsWith('/', 'The path must start with /'),
    status: z.number().int().min(100).max(599).optional(),
    body: z.unknown().optional(),
    headers: z.record(z.string(), z.string()).optional(),
    delayMs: z.number().int().min(0).max(60_000).optional(),
    drop: z.boolean().optional(),
    hold: z.boolean().optional(),
    afterRoute: z.boolean().optional(),
    times: z.number().int().min(1).optional(),
  })
  .refine(
    (fault) => fault.status !== undefined || fault.delayMs !== undefined || fault.drop === true || fault.hold === true,
    { error: 'A fault needs a status, a delay, drop or hold' },
  );

const UserSeedSchema = z.object({
  email: emailSchema,
  password: passwordSchema.optional(),
  name: z.string().nullish(),
  verified: z.boolean().default(true),
  provider: z.enum(['google', 'microsoft']).optional(),
  turboMode: z.boolean().optional(),
  isAdmin: z.boolean().optional(),
});

const ResourceSeedSchema = z.object({
  externalResourceId: z.string().min(1),
  name: z.string().min(1),
  resourceType: z.string().optional(),
  workspaceId: z.string().nullish(),
  workspaceName: z.string().nullish(),
});

const IntegrationSeedSchema = z.object({
  email: emailSchema,
  type: integrationTypeSchema,
  connected: z.boolean().default(true),
  /** The tool withdrew its authorisation; found out on the next call to it. */
  revoked: z.boolean().default(false),
  userEmail: z.string().nullish(),
  workspaceName: z.string().nullish(),
  defaultProject: z.string().nullish(),
  savedResources: z.array(ResourceSeedSchema).optional(),
});

const TaskSeedSchema = z.object({
  email: emailSchema,
  tasks: z.array(
    z.object({
      title: z.string().min(1),
      description: z.string().nullish(),
      integrationType: integrationTypeSchema.nullish(),
      projectName: z.string().nullish(),
      url: z.string().nullish(),
      dueDate: z.string().nullish(),
      source: z.enum(TASK_SOURCES).default('unknown'),
      status: z.enum(['pending', 'success', 'failed']).default('success'),
      createdAt: z.iso.datetime().optional(),
    }),
  ),
});

const TranscriptionSchema = z.object({
  transcript: z.string(),
  parsedTask: z.record(z.string(), z.unknown()),
});

const ContainersSchema = z.object({ containers: z.array(z.record(z.string(), z.string())) });

const addFault: Handler = async (ctx) =>
  ok({ success: true, data: ctx.app.faults.add(await body(ctx, FaultSchema)) }, 201);

const releaseFault: Handler = (ctx) => {
  if (!ctx.app.faults.release(Number(ctx.params.id))) throw notFound('No such fault');
  return ok({ success: true });
};

const removeFault: Handler = (ctx) => {
  if (!ctx.app.faults.remove(Number(ctx.params.id))) throw notFound('No such fault');
  return ok({ success: true });
};

const seedUser: Handler = async (ctx) => {
  const seed = await body(ctx, UserSeedSchema);
  const { state } = ctx.app;
  const user =
    state.users.byEmail(seed.email) ??
    state.users.findOrCreate({
      email: seed.email,
      passwordHash: seed.password === undefined ? null : await hashPassword(seed.password),
      name: seed.name ?? null,
      emailVerified: seed.verified,
      ...(seed.provider ? { provider: seed.provider } : {}),
      turboMode: seed.turboMode ?? false,
      isAdmin: seed.isAdmin ?? false,
    }).user;
  const pair = state.sessions.issue(user.id, ADMIN_SOURCE);
  return ok({ success: true, data: { user: toWireUser(user), ...pair } }, 201);
};

const seedIntegration: Handler = async (ctx) => {
  const seed = await body(ctx, IntegrationSeedSchema);
  const user = userByEmail(ctx, seed.email);
  const { integrations, containers } = ctx.app.state;
  if (!seed.connected) {
    integrations.disconnect(user.id, seed.type, ADMIN_SOURCE);
  } else {
    integrations.connect(
      user.id,
      seed.type,
      {
        userEmail: seed.userEmail ?? user.email,
        workspaceName: seed.workspaceName ?? 'Local workspace',
        defaultProject: seed.defaultProject ?? null,
      },
      ADMIN_SOURCE,
    );
    if (seed.savedResources) {
      const known = new Set(containers[seed.type].map(containerId));
      integrations.replaceResources(
        user.id,
        seed.type,
        seed.savedResources.map((resource) => ({
          resourceType: resource.resourceType ?? TOOLS[seed.type].resourceType,
          externalResourceId: resource.externalResourceId,
          name: resource.name,
          workspaceId: resource.workspaceId ?? null,
          workspaceName: resource.workspaceName ?? null,
          isAvailable: known.has(resource.externalResourceId),
        })),
        ADMIN_SOURCE,
      );
    }
    if (seed.revoked) integrations.revoke(user.id, seed.type);
  }
  return ok({ success: true, data: integrations.get(user.id, seed.type) });
};

const LapseSchema = z.object({ email: emailSchema, type: integrationTypeSchema });

/** The tool withdraws its authorisation of a connected tool; the next call to the tool finds out. */
const lapseIntegration: Handler = async (ctx) => {
  const { email, type } = await body(ctx, LapseSchema);
  const user = userByEmail(ctx, email);
  const { integrations } = ctx.app.state;
  if (!integrations.get(user.id, type).connected) throw new HttpError(409, 'NOT_CONNECTED', `${type} is not connected`);
  integrations.revoke(user.id, type);
  return ok({ success: true, data: integrations.get(user.id, type) });
};

const seedTasks: Handler = async (ctx) => {
  const seed = await body(ctx, TaskSeedSchema);
  const user = userByEmail(ctx, seed.email);
  const created = seed.tasks.map((task): TaskRecord => {
    const record: TaskRecord = {
      id: randomUUID(),
      userId: user.id,
      title: task.title,
      description: task.description ?? null,
      notes: null,
      integrationType: task.integrationType ?? null,
      integrationTaskUrl: task.url ?? null,
      externalUrl: task.url ?? null,
      projectName: task.projectName ?? null,
      dueDate: task.dueDate ?? null,
      source: task.source,
      createdAt: task.createdAt ?? ctx.app.nowIso(),
      status: task.status,
      fields: {},
    };
    ctx.app.state.tasks.add(record);
    return record;
  });
  return ok({ success: true, data: created.map(({ id }) => id) }, 201);
};

const queueTranscription: Handler = async (ctx) => {
  ctx.app.state.scriptedTranscriptions.push(await body(ctx, TranscriptionSchema));
  return ok({ success: true, data: { queued: ctx.app.state.scriptedTranscriptions.length } }, 201);
};

const setContainers: Handler = async (ctx) => {
  const type = validate(integrationTypeSchema, ctx.params.type);
  ctx.app.state.containers[type] = (await body(ctx, ContainersSchema)).containers;
  return ok({ success: true });
};

const setRelease: Handler = async (ctx) => {
  const { manifest } = await body(ctx, z.object({ manifest: z.unknown() }));
  ctx.app.state.releaseManifest = manifest ?? null;
  return ok({ success: true });
};

const expireTokens: Handler = async (ctx) => {
  const { email } = await body(ctx, z.object({ email: emailSchema.optional() }));
  const userId = email === undefined ? undefined : userByEmail(ctx, email).id;
  return ok({ success: true, data: { expired: ctx.app.state.sessions.expireAccess(userId) } });
};

const pendingFlows: Handler = (ctx) =>
  ok({
    success: true,
    data: ctx.app.state.oauth.pending().map(({ state, flow }) => ({
      state,
      kind: flow.kind,
      provider: flow.kind === 'sign-in' ? flow.signIn.provider : TOOLS[flow.authorisation.type].key,
      pollKey: flow.kind === 'sign-in' ? flow.signIn.pollKey : undefined,
    })),
  });

const resolvePage: Handler = (ctx) => {
  const page = localProviderPage(ctx.url.searchParams.get('url') ?? '');
  if (!page) throw notFound('Not an authorisation address this backend handed out');
  return ok({ success: true, data: { url: page } });
};

const clearFaults: Handler = (ctx) => {
  ctx.app.faults.clear();
  return ok({ success: true });
};

const listMails: Handler = (ctx) =>
  ok({ success: true, data: ctx.app.state.outbox.list(ctx.url.searchParams.get('to') ?? undefined) });

const clearMails: Handler = (ctx) => {
  ctx.app.state.outbox.clear();
  return ok({ success: true });
};

const clearRequests: Handler = (ctx) => {
  ctx.app.journal.clear();
  return ok({ success: true });
};

/**
 * Pushes one event to a user's open streams without changing any state: a well-formed
 * `integration.changed` (optionally padded to a large payload), or text written as it is.
 */
const EventPushSchema = z.union([
  z.object({
    email: emailSchema,
    integrationType: integrationTypeSchema,
    status: z.enum(['connected', 'disconnected']),
    source: z.string().min(1).default(ADMIN_SOURCE),
    /** Characters of filler added to the payload. */
    padding: z
      .number()
      .int()
      .min(0)
      .max(8 * 1024 * 1024)
      .default(0),
  }),
  z.object({ email: emailSchema, raw: z.string().min(1) }),
]);

const pushEvent: Handler = async (ctx) => {
  const push = await body(ctx, EventPushSchema);
  const user = userByEmail(ctx, push.email);
  const delivered =
    'raw' in push
      ? ctx.app.events.writeRaw(user.id, push.raw)
      : ctx.app.events.publish(
          { userId: user.id, integrationType: push.integrationType, status: push.status, source: push.source },
          push.padding > 0 ? { padding: 'x'.repeat(push.padding) } : {},
        );
  return ok({ success: true, data: { delivered } });
};

const dropStreams: Handler = (ctx) => ok({ success: true, data: { dropped: ctx.app.events.dropAll() } });

const setStatusRows: Handler = async (ctx) => {
  ctx.app.state.statusRowIds = (await body(ctx, z.object({ ids: z.boolean() }))).ids;
  return ok({ success: true });
};

const reconnectStreams: Handler = (ctx) => ok({ success: true, data: { closed: ctx.app.events.reconnectAll() } });

const reset: Handler = (ctx) => {
  const { app } = ctx;
  app.events.reconnectAll();
  app.state = createState(app.options, (change) => app.events.publish(change));
  app.faults.clear();
  app.journal.clear();
  return ok({ success: true });
};

export const adminRoutes: RouteDef<Handler>[] = [
  { method: 'POST', path: '/__admin/faults', handler: addFault },
  {
    method: 'GET',
    path: '/__admin/faults',
    handler: (ctx) => ok({ success: true, data: ctx.app.faults.list() }),
  },
  { method: 'DELETE', path: '/__admin/faults', handler: clearFaults },
  { method: 'DELETE', path: '/__admin/faults/:id', handler: removeFault },
  { method: 'POST', path: '/__admin/faults/:id/release', handler: releaseFault },
  { method: 'GET', path: '/__admin/mails', handler: listMails },
  { method: 'DELETE', path: '/__admin/mails', handler: clearMails },
  {
    method: 'GET',
    path: '/__admin/requests',
    handler: (ctx) => ok({ success: true, data: ctx.app.journal.list() }),
  },
  { method: 'DELETE', path: '/__admin/requests', handler: clearRequests },
  { method: 'POST', path: '/__admin/users', handler: seedUser },
  { method: 'POST', path: '/__admin/integrations', handler: seedIntegration },
  { method: 'POST', path: '/__admin/integrations/lapse', handler: lapseIntegration },
  { method: 'POST', path: '/__admin/tasks', handler: seedTasks },
  { method: 'POST', path: '/__admin/transcriptions', handler: queueTranscription },
  { method: 'PUT', path: '/__admin/containers/:type', handler: setContainers },
  { method: 'PUT', path: '/__admin/release', handler: setRelease },
  { method: 'POST', path: '/__admin/tokens/expire', handler: expireTokens },
  { method: 'POST', path: '/__admin/events/reconnect', handler: reconnectStreams },
  { method: 'POST', path: '/__admin/events/push', handler: pushEvent },
  { method: 'POST', path: '/__admin/events/drop', handler: dropStreams },
  { method: 'PUT', path: '/__admin/status-rows', handler: setStatusRows },
  { method: 'GET', path: '/__admin/oauth', handler: pendingFlows },
  { method: 'GET', path: '/__admin/oauth/page', handler: resolvePage },
  { method: 'POST', path: '/__admin/reset', handler: reset },
];

export const ADMIN_PREFIX = '/__admin/';
