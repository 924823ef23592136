/** One of the four answers; a promise of it is always resolved, never rejected. */
export type Permission = "granted" | "denied" | "default" | "unknown";

/**
 * The host application's current permission to post user notifications, read from the
 * notification settings without asking the user.
 * @throws TypeError (code "native_belvane_request_rejected") when given any argument.
 */
export function getPermission(): Promise<"granted" | "denied" | "default" | "unknown">;

/**
 * Asks for permission to show alerts, play sounds and badge the application's icon (the system may
 * show its prompt), then resolves with the permission that results.
 * @throws TypeError (code "native_belvane_request_rejected") when given any argument.
 */
export function requestPermission(): Promise<"granted" | "denied" | "default" | "unknown">;
