import { passwordRefusal, type UserRole } from "@orvane/shared";

export interface InvitationForm {
  name: string;
  email: string;
  password: string;
  role: UserRole;
}

export type InvitationField = keyof InvitationForm;
export type FieldErrors = Partial<Record<InvitationField, string>>;

export const EMPTY_INVITATION: InvitationForm = { name: "", email: "", password: "", role: "rep" };

const NAME_MAX_LENGTH = 120;
const EMAIL_SHAPE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** The checks the server makes on an invitation, in its words, so a refusal never needs a round trip. */
export function invitationRefusals(form: InvitationForm): FieldErrors {
  const name = form.name.trim();
  const email = form.email.trim();
  const errors: FieldErrors = {};
  if (name === "") errors.name = "A name is required";
  else if (name.length > NAME_MAX_LENGTH) errors.name = "That name is too long";
  if (email === "") errors.email = "An email is required";
  else if (!EMAIL_SHAPE.test(email)) errors.email = "That is not a valid email address";
  const password = passwordRefusal(form.password, { email, name });
  if (password) errors.password = password;
  return errors;
}

const FIELDS: readonly InvitationField[] = ["name", "email", "password", "role"];

/** The server's per-field refusals, keyed by the form field each one is about. */
export function fieldErrorsFrom(details: readonly { path: string; message: string }[]): FieldErrors {
  const errors: FieldErrors = {};
  for (const detail of details) {
    const field = FIELDS.find((name) => name === detail.path);
    if (field && !errors[field]) errors[field] = detail.message;
  }
  return errors;
}
