// Compiled with tsc --noEmit --strict: what the package's types allow and refuse.
import { getPermission, requestPermission } from "../..";
import type { Permission } from "../..";

type Equal<A, B> = (<T>() => T extends A ? 1 : 2) extends (<T>() => T extends B ? 1 : 2) ? true : false;
type Result = Promise<"granted" | "denied" | "default" | "unknown">;

// The exact result type, and no parameters.
const readResult: Equal<ReturnType<typeof getPermission>, Result> = true;
const requestResult: Equal<ReturnType<typeof requestPermission>, Result> = true;
const readParameters: Equal<Parameters<typeof getPermission>, []> = true;
const requestParameters: Equal<Parameters<typeof requestPermission>, []> = true;
const named: Equal<Permission, "granted" | "denied" | "default" | "unknown"> = true;

export async function use(): Promise<Permission[]> {
  const now: Permission = await getPermission();
  const asked = await requestPermission();
  if (asked === "granted" || asked === "denied" || asked === "default" || asked === "unknown") {
    // Every value is one of the four.
  }
  // @ts-expect-error no arguments allowed
  await getPermission(undefined);
  // @ts-expect-error no arguments allowed
  await requestPermission("x");
  // @ts-expect-error the result is one of four strings, not any string
  const narrower: "granted" | "denied" = await getPermission();
  // @ts-expect-error not a number
  const count: number = await requestPermission();
  // @ts-expect-error "allowed" is not one of the four
  if (now === "allowed") return [];
  return [now, asked, narrower, String(count) as Permission];
}

export const checks = [readResult, requestResult, readParameters, requestParameters, named];
