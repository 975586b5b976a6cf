/** Records the backend sends inside its answers. */
import { integrationTypeSchema, sessionSourceSchema } from './common.js';
import { z } from './zod.js';

/** The wire user: the profile answer and the `user` of the sign-in and refresh answers. */
export const UserSchema = z.object({
  id: z.string(),
  email: z.string(),
  name: z.string().nullable(),
  picture: z.string().nullable(),
  isAdmin: z.boolean(),
  turboMode: z.boolean(),
  hasPassword: z.boolean(),
  createdAt: z.string(),
});
export type User = z.infer<typeof UserSchema>;

/** A created task as the task list returns it. */
export const TaskSchema = z.object({
  id: z.string(),
  title: z.string(),
  description: z.string().nullish(),
  notes: z.string().nullish(),
  integrationType: integrationTypeSchema.nullable(),
  integrationTaskUrl: z.string().nullish(),
  externalUrl: z.string().nullish(),
  projectName: z.string().nullish(),
  dueDate: z.string().nullish(),
  source: z.union([sessionSourceSchema, z.literal('unknown')]).nullish(),
  createdAt: z.string(),
});
export type Task = z.infer<typeof TaskSchema>;

/** One saved destination (project, list, board, database ...) of a task tool. */
export const SavedIntegrationResourceSchema = z.object({
  id: z.string().optional(),
  resourceType: z.string().nullish(),
  externalResourceId: z.string(),
  name: z.string(),
  workspaceId: z.string().nullish(),
  workspaceName: z.string().nullish(),
});
export type SavedIntegrationResource = z.infer<typeof SavedIntegrationResourceSchema>;

/** One task tool in the integration status payload. */
export const IntegrationStatusSchema = z.object({
  type: integrationTypeSchema,
  name: z.string().optional(),
  brandColor: z.string().optional(),
  iconUrl: z.string().optional(),
  connected: z.boolean(),
  workspaceName: z.string().nullish(),
  userEmail: z.string().nullish(),
  isPrimary: z.boolean().optional(),
  /** The user chose this tool as primary. */
  isPrimaryIntegration: z.boolean().optional(),
  /** The tool acts as primary now. */
  isEffectivePrimaryIntegration: z.boolean().optional(),
  /** The tool is not available yet. */
  gated: z.boolean().optional(),
  gateLabel: z.string().nullish(),
  savedResources: z.array(SavedIntegrationResourceSchema).optional(),
});
export type IntegrationStatus = z.infer<typeof IntegrationStatusSchema>;

export const IntegrationStatusPayloadSchema = z.object({
  primaryIntegrationType: integrationTypeSchema.nullable(),
  effectivePrimaryIntegrationType: integrationTypeSchema.nullable(),
  integrations: z.array(IntegrationStatusSchema),
});
export type IntegrationStatusPayload = z.infer<typeof IntegrationStatusPayloadSchema>;

/** The plain acknowledgement most endpoints answer with. */
export const SuccessResponseSchema = z.object({ success: z.boolean() });
