/** `@quorvane/shared-ui`: what every Quorvane surface draws alike for a task history. */
export { formatTaskDate, type TaskDateContext, type TaskDateMode } from './formatTaskDate.js';
export {
  SOURCE_META,
  SURFACE_ORDER,
  getSourceMeta,
  type KnownTaskSource,
  type Meta,
  type TaskSource,
} from './sourceMeta.js';
export { SourceEmblem, type SourceEmblemProps } from './SourceEmblem.js';
export {
  SurfaceFilterBar,
  type SurfaceFilterBarProps,
  type SurfaceFilterClasses,
  type SurfaceFilterValue,
} from './SurfaceFilterBar.js';
